/*
 * Fills the captions of a widget tree from a fixed table keyed by object name. AssignCaptions
 * visits the root and every descendant, looks each name up with a linear scan, and sets the text
 * in the way that suits the object's type. A second pass sets tab texts, because their entries are
 * keyed by the names of the pages and not by the tab widget. captionTable hands out the same table
 * together with its length.
 */
#include "app/uiresources.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include <cstring>
#include <iterator>

namespace talvex {
namespace {

// The string table. Texts are used exactly as they stand; '&' marks the access key.
constexpr CaptionEntry Captions[] = {
    // Input page: symbol, subscript, unit and long-name labels, row by row.
    {"AC", u"MAC"},
    {"Label24", u"[mg/(m^3)]"},
    {"Label10", u"Maximum acceptable concentration"},
    {"Label13", u"H"},
    {"Label26", u"[m]"},
    {"Label11", u"Height of tube"},
    {"Label16", u"D"},
    {"Label29", u"[m]"},
    {"Label12", u"Diameter of tube at output point"},
    {"Label19", u"dT"},
    {"Label32", u"[\u00B0K, \u00B0C, K]"},
    {"Label14", u"Temperature difference (air <> pollutant)"},
    {"Label22", u"M"},
    {"Label33", u"[g/s]"},
    {"Label15", u"Mass flow of the pollutant"},
    {"Label25", u"W"},
    {"Label27", u"0"},
    {"Label35", u"[m/s]"},
    {"Label17", u"Average velocity of the pollutant"},
    {"Label28", u"X"},
    {"Label30", u"f"},
    {"Label36", u"[%]"},
    {"Label18", u"Effectiveness of the pollutant"},
    {"Label31", u"A"},
    {"Label67", u"[(s^1/3)(m^3)(K^1/3)/g]"},
    {"Label20", u"Dispersion coefficient"},
    {"Label34", u"F"},
    {"Label68", u"[]"},
    {"Label21", u"Sedimentation/settling coefficient"},
    {"Label37", u"U"},
    {"Label41", u"[m/s]"},
    {"Label44", u"Wind velocity"},
    // Results page: symbols and subscripts.
    {"Label40", u"C"},
    {"Label42", u"m"},
    {"Label43", u"C"},
    {"Label45", u"mn"},
    {"Label46", u"X"},
    {"Label48", u"m"},
    {"Label49", u"X"},
    {"Label51", u"mn"},
    {"Label52", u"V"},
    {"Label54", u"m"},
    {"Label55", u"V"},
    {"Label57", u"1"},
    {"Label23", u"H"},
    {"Label38", u"m"},
    {"Label39", u"MTO"},
    {"Label71", u"U"},
    {"Label73", u"m"},
    {"Label74", u"f"},
    {"Label91", u"m"},
    {"Label90", u"n"},
    {"SpeedButton9", u"Export this table to Excel (97+)"},
    // Tabs.
    {"TabSheet1", u"Input values"},
    {"TabSheet2", u"Results"},
    // Command buttons.
    {"SpeedButton4", u"Open Project"},
    {"SpeedButton10", u"Save Project"},
    {"SpeedButton5", u"Calculate"},
    {"SpeedButton8", u"Switch to graph"},
    {"SpeedButton1", u"Close"},
    // Main menu.
    {"File1", u"&File"},
    {"OpenProject1", u"&Open Project"},
    {"CloseProject1", u"&Save Project"},
    {"Exit1", u"E&xit"},
    {"Help1", u"&Help"},
    {"Help2", u"&Help"},
    {"License1", u"&License"},
    {"About1", u"&About"},
};

const CaptionEntry *findCaption(const QString &objectName)
{
    // Unnamed objects are skipped without scanning, since no table entry has an empty name.
    if (objectName.isEmpty())
        return nullptr;
    // Names are compared as Latin-1 bytes against the table's plain char names. The first matching
    // entry is returned.
    const QByteArray name = objectName.toLatin1();
    for (const CaptionEntry &entry : Captions) {
        if (std::strcmp(entry.objectName, name.constData()) == 0)
            return &entry;
    }
    return nullptr;
}

QString textOf(const CaptionEntry &entry)
{
    // The table holds null-terminated UTF-16 literals, so the text converts directly and keeps
    // characters such as the degree sign intact.
    return QString::fromUtf16(entry.text);
}

void assignCaption(QObject *object)
{
    // An object whose name is not in the table keeps its current text.
    const CaptionEntry *entry = findCaption(object->objectName());
    if (!entry)
        return;
    const QString text = textOf(*entry);
    // Only labels, buttons, menus and actions are handled here. Objects of any other type with a
    // matching name, such as tab pages, are left unchanged and are covered by the tab pass below.
    if (auto *label = qobject_cast<QLabel *>(object)) {
        label->setText(text);
        // Labels size themselves to their text; the form only fixes where they start.
        label->adjustSize();
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        menu->setTitle(text);
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(text);
    }
}

} // namespace

const CaptionEntry *captionTable(std::size_t *count)
{
    // count may be null, in which case only the table pointer is returned.
    if (count)
        *count = std::size(Captions);
    return Captions;
}

void AssignCaptions(QObject *root)
{
    // A null root assigns nothing.
    if (!root)
        return;
    assignCaption(root);
    // findChildren searches recursively, so grandchildren such as labels inside tab pages are
    // reached too. It does not return the root itself, which is why the root is handled separately
    // above.
    const QList<QObject *> children = root->findChildren<QObject *>();
    for (QObject *child : children)
        assignCaption(child);

    // A tab's caption belongs to its page but is shown by the tab widget.
    QList<QTabWidget *> tabWidgets = root->findChildren<QTabWidget *>();
    // The root is added when it is a tab widget itself, because findChildren never returns the
    // root.
    if (auto *self = qobject_cast<QTabWidget *>(root))
        tabWidgets.append(self);
    for (QTabWidget *tabs : tabWidgets) {
        for (int i = 0; i < tabs->count(); ++i) {
            // The caption is looked up by the page widget's name. A page named "TabSheet2" at
            // index i gets "Results" as its tab text, and pages that are not in the table keep
            // their tab text.
            if (const CaptionEntry *entry = findCaption(tabs->widget(i)->objectName()))
                tabs->setTabText(i, textOf(*entry));
        }
    }
}

} // namespace talvex
