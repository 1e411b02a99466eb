# The program's version information and desktop name in one place. The version block in
# the program's resources, the --version texts of both programs, the manual pages, the
# metainfo and the Debian package are all made from these values and the project version.
set(TALVEX_FILE_VERSION "2.2.2.79")
set(TALVEX_VERSION_COPYRIGHT "Copyright (C) The Talvex developers")
set(TALVEX_VERSION_COMPANY "The Talvex developers")
set(TALVEX_VERSION_COMMENTS "Ground-level concentration of a pollutant emitted from one stack")
# The reverse-DNS name of the desktop entry, the metainfo and the icon.
set(TALVEX_APP_ID "org.example.Talvex")
# The day the project version was released, as the metainfo's release entry gives it.
set(TALVEX_RELEASE_DATE "2026-12-13")
