#pragma once

// The texts of the spreadsheet export, by the numbers of the program's string table.

#include <QString>

#include <array>

namespace talvex::exporttexts {

// 65151: the confirmation before an export.
inline QString confirmation()
{
    return QStringLiteral("Note, that this may take some minutes.\r\n"
                          "-> 1000 elements 1 min on (PII 300,128 MB)\r\n"
                          "[Including the start of Excel.]\r\n"
                          "You may not use Excel in this time.\r\n"
                          "\r\n"
                          "Note furthermore, that Excel will prompt\r\n"
                          "you for saving the exported data.\r\n"
                          "In fact you are responsible for data loss\r\n"
                          "caused by improper usage of the Excel\r\n"
                          "\"File / Save\" dialog.\r\n"
                          "\r\n"
                          "DO YOU WANT TO PROCEED?");
}

inline QString started()
{
    return QStringLiteral("Started export of data to Excel");
} // 65216
inline QString finished()
{
    return QStringLiteral("Finished export to Excel");
} // 65217
inline QString progId()
{
    return QStringLiteral("Excel.Application");
} // 65262
inline QString titlePrefix()
{
    return QStringLiteral("This is an output of ");
} // 65237
inline QString distanceHeading()
{
    return QStringLiteral("Distance from source");
} // 65149
inline QString concentrationHeading()
{
    return QStringLiteral("Concentration at Y=0");
} // 65150

// 65235
inline QString cannotStart()
{
    return QStringLiteral("Microsoft Excel cannot start.\r\nEnsure, that you have installed\r\nExcel 97 or later.");
}

// 65236
inline QString automationFailed()
{
    return QStringLiteral("OLE-Error\r\nThis is probably a problem with or in Excel.");
}

// Labels of column A beside the inputs, rows 3 to 12, in the order MAC, H, D, dT, M, W0,
// Xf, A, F, U (65213, 65214, 65215, 65184 ... 65190).
inline std::array<QString, 10> inputLabels()
{
    return {QStringLiteral("Maximum acceptable concentration"),
            QStringLiteral("Height of tube"),
            QStringLiteral("Diameter of tube at output point"),
            QStringLiteral("Temperature difference (air <> pollutant)"),
            QStringLiteral("Mass flow of the pollutant"),
            QStringLiteral("Average velocity of the pollutant"),
            QStringLiteral("Effectiveness of the pollutant"),
            QStringLiteral("Dispersion coefficient"),
            QStringLiteral("Sedimentation/settling coefficient"),
            QStringLiteral("Wind velocity")};
}

// Labels beside the results, rows 15 to 27, in the order Cm, Cmn, Xm, Xmn, Vm, V1, Um,
// d, m, f, n, Hm, MTO (65171 ... 65183).
inline std::array<QString, 13> resultLabels()
{
    return {QStringLiteral("Maximum concentration (worst case)"),
            QStringLiteral("Maximum concentration"),
            QStringLiteral("Distance of maximum conc. from source (worst case)"),
            QStringLiteral("Distance of maximum conc. from source"),
            QStringLiteral("Parameter Vm"),
            QStringLiteral("Parameter V1"),
            QStringLiteral("Dangerous wind velocity"),
            QStringLiteral("Parameter d"),
            QStringLiteral("Parameter m"),
            QStringLiteral("Parameter f"),
            QStringLiteral("Parameter n"),
            QStringLiteral("Maximum height of the tube"),
            QStringLiteral("Maximum tolerable outflow")};
}

} // namespace talvex::exporttexts
