// Open Project with a very large project file: reading every name and showing them all
// in the list, then loading the last project as a double click does.
#include "projects/opendlg.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

// Writes count sections, "Project 0" to "Project count-1", each with one name=12.345 line per
// entry of ProjectValueNames, ending lines in CRLF; binary mode keeps those line ends as written.
// The file lives inside dir, so it is gone once dir is destroyed.
QString writeProjects(const QTemporaryDir &dir, int count)
{
    const QString path = dir.filePath(QStringLiteral("talvex.PRJ"));
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (int i = 0; i < count; ++i) {
        out << "[Project " << i << "]\r\n";
        for (const char *name : talvex::ProjectValueNames)
            out << name << "=12.345\r\n";
    }
    return path;
}

talvex::ProjectContext contextFor(const QString &path)
{
    talvex::ProjectContext context;
    context.projectFilePath = path;
    context.inputText = [](talvex::InputField) { return QString(); };
    context.setInputText = [](talvex::InputField, const QString &) {};
    context.logLine = [](const QString &) {};
    // Any error the dialog reports aborts the run, so a broken read cannot pass as a fast one.
    context.reportError = [](const QString &) { std::abort(); };
    return context;
}

void BM_OpenProjectDialog(benchmark::State &state)
{
    QTemporaryDir dir;
    const int count = static_cast<int>(state.range(0));
    const talvex::ProjectContext context = contextFor(writeProjects(dir, count));
    for (auto _ : state) {
        // A fresh dialog each iteration, so every timing includes reading the whole file and
        // filling the list.
        talvex::TForm7 dialog(context);
        dialog.show();
        QApplication::processEvents(); // laid out and painted
        // Aborting when the list's size differs from count proves every section was read and
        // shown.
        if (dialog.findChild<QListWidget *>(QStringLiteral("ListBox1"))->count() != count)
            std::abort();
    }
}
BENCHMARK(BM_OpenProjectDialog)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadLastOfManyProjects(benchmark::State &state)
{
    QTemporaryDir dir;
    const int count = static_cast<int>(state.range(0));
    const talvex::ProjectContext context = contextFor(writeProjects(dir, count));
    // Built once outside the loop, so only the load is timed.
    talvex::TForm7 dialog(context);
    dialog.show();
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("ListBox1"));
    for (auto _ : state) {
        // Row count-1, e.g. 99999 of 100000, selects the file's last section.
        list->setCurrentRow(count - 1);
        dialog.ListBox1DblClick();
    }
}
BENCHMARK(BM_LoadLastOfManyProjects)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
