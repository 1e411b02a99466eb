#include "app/mainunit1.h"
#include "ui_mainunit1.h"

#include "app/localetext.h"
#include "app/pictures.h"
#include "app/profiletablemodel.h"
#include "app/talvexapplication.h"
#include "app/uiresources.h"
#include "calc/numbertext.h"
#include "calc/plausibility.h"
#include "calc/quantities.h"
#include "export/exporttoexcel.h"
#include "graph/graphunit.h"
#include "info/infocommands.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fieldfocus/fieldfocus.h"
#include "platform/inputkeys/inputkeys.h"
#include "platform/locale/numberseparators.h"
#include "platform/longwork/windowwork.h"
#include "projects/opendlg.h"
#include "projects/projectfile.h"
#include "projects/savedlg.h"
#include "report/reportcommands.h"
#include "report/reportdetailsdialog.h"
#include "sitewindow/opensitewindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QStyledItemDelegate>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace talvex {
namespace {

// The log list shows lines 14 pixels high: two and a half lines fit into its panel.
class LogLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 14};
    }
};

// What the project dialogs and the restore work with: this window's input fields, its
// log, its project file and the general error box.
ProjectContext projectContextOf(TForm1 &window)
{
    ProjectContext context;
    context.projectFilePath = window.projectFilePath();
    context.inputText = [&window](InputField field) { return window.inputText(field); };
    context.setInputText = [&window](InputField field, const QString &text) { window.setInputText(field, text); };
    context.logLine = window.logLineFunction();
    context.reportError = ShowGeneralError;
    context.projectNamed = [&window](const QString &name) { window.projectNamed(name); };
    return context;
}

// The input fields in InputField order: MAC, H, D, dT, M, W0, Xf, A, F, U.
constexpr std::array<const char *, InputFieldCount> InputEditNames = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5",
                                                                      "Edit6", "Edit7", "Edit8", "Edit9", "Edit17"};

// The result fields in the order of ShownResults.
constexpr std::array<const char *, ShownResults.size()> ResultEditNames = {"Edit10", "Edit11", "Edit12", "Edit13",
                                                                           "Edit14", "Edit15", "Edit16", "Edit20",
                                                                           "Edit21", "Edit22", "Edit23", "Edit24"};

// The quantity symbols, drawn larger than the form's font so that the subscript
// labels beside and below them read as subscripts.
constexpr const char *SymbolLabelNames[] = {"AC",      "Label13", "Label16", "Label19", "Label22", "Label25",
                                            "Label28", "Label31", "Label34", "Label37", "Label40", "Label43",
                                            "Label46", "Label49", "Label52", "Label55", "Label23", "Label39",
                                            "Label71", "Label74", "Label91", "Label90"};

// The form is laid out in pixels for Arial at 8 points on a 96-dpi screen.
constexpr int FormFontPixels = 11;
constexpr int SymbolFontPixels = 16;

// Shows a widget's background in the face colour instead of the editing colour.
void useFaceColour(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
    widget->setPalette(palette);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::TForm1>())
    , m_work(std::make_unique<WindowWork>(this, [this] { SystemCommand(ScClose); }))
{
    m_ui->setupUi(this);
    m_reportCommands = std::make_unique<report::ReportCommands>(this, *m_work, logLineFunction());
    setUpWindow();
    connectCommands();
    FormCreate();
    fitAndCentre();
}

TForm1::~TForm1() = default;

void TForm1::setUpWindow()
{
    QFont formFont(QStringLiteral("Arial"));
    formFont.setPixelSize(FormFontPixels);
    setFont(formFont);
    QFont symbolFont = formFont;
    symbolFont.setPixelSize(SymbolFontPixels);
    for (const char *name : SymbolLabelNames) {
        if (auto *label = findChild<QLabel *>(QString::fromLatin1(name)))
            label->setFont(symbolFont);
    }

    // The separators of the menus carry names like the other items.
    const QList<QAction *> fileActions = m_ui->File1->actions();
    const QList<QAction *> helpActions = m_ui->Help1->actions();
    for (QAction *action : fileActions) {
        if (action->isSeparator())
            action->setObjectName(QStringLiteral("N1"));
    }
    for (QAction *action : helpActions) {
        if (action->isSeparator())
            action->setObjectName(QStringLiteral("N2"));
    }

    m_ui->SpeedButton4->setIcon(PictureIcon(Picture::OpenProject));
    m_ui->SpeedButton5->setIcon(PictureIcon(Picture::Calculate));
    m_ui->SpeedButton8->setIcon(PictureIcon(Picture::Graph));
    m_ui->SpeedButton1->setIcon(PictureIcon(Picture::Close));
    m_ui->SpeedButton9->setIcon(PictureIcon(Picture::Export));
    m_ui->SpeedButton10->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_ui->PageControl1->setTabIcon(0, PictureIcon(Picture::Tab));
    m_ui->PageControl1->setTabIcon(1, PictureIcon(Picture::Tab));
    // "Results" appears with the first completed Calculate.
    m_ui->PageControl1->setTabVisible(m_ui->PageControl1->indexOf(m_ui->TabSheet2), false);

    for (const char *name : ResultEditNames) {
        auto *field = findChild<QLineEdit *>(QString::fromLatin1(name));
        useFaceColour(field);
        SelectWholeTextOnFocus(field);
    }

    m_tableModel = new ProfileTableModel(this);
    QTableView *grid = m_ui->StringGrid1;
    grid->setModel(m_tableModel);
    useFaceColour(grid);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnWidth(0, 128);
    grid->setColumnWidth(1, 200);
    // Fixed row heights keep the view from measuring a million rows.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(18);

    useFaceColour(m_ui->ListBox1);
    m_ui->ListBox1->setItemDelegate(new LogLineDelegate(m_ui->ListBox1));

    for (const char *name : InputEditNames) {
        auto *field = findChild<QLineEdit *>(QString::fromLatin1(name));
        field->installEventFilter(this);
        SelectWholeTextOnFocus(field);
    }

    // A fixed single border with a minimise box and no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_ui->centralWidget->setFixedSize(632, 404);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm1::fitAndCentre()
{
    // Sized only once the menus have their captions: before, the menu bar is empty and
    // lower, and a window shown at that height is resized and painted a second time just
    // after the window manager has mapped it.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TForm1::connectCommands()
{
    connect(m_ui->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(m_ui->OpenProject1, &QAction::triggered, this, &TForm1::SpeedButton3Click);
    connect(m_ui->SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(m_ui->CloseProject1, &QAction::triggered, this, &TForm1::SpeedButton6Click);
    connect(m_ui->SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(m_ui->SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
    connect(m_ui->SpeedButton9, &QToolButton::clicked, this, &TForm1::SpeedButton9Click);
    connect(m_ui->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(m_ui->Exit1, &QAction::triggered, this, &TForm1::SpeedButton1Click);
    connect(m_ui->Help2, &QAction::triggered, this, &TForm1::Help2Click);
    connect(m_ui->License1, &QAction::triggered, this, &TForm1::License1Click);
    connect(m_ui->About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(m_ui->SaveReport1, &QAction::triggered, this, &TForm1::SaveReport1Click);
    connect(m_ui->PrintReport1, &QAction::triggered, this, &TForm1::PrintReport1Click);
    connect(m_ui->Site1, &QAction::triggered, this, &TForm1::Site1Click);
}

void TForm1::FormCreate()
{
    // 1. The application title.
    SetApplicationTitle(VersionLine());
    // 2. The system menu belongs to the window manager here; the information commands
    //    are reached through the Help menu and end in SystemCommand all the same.
    // 3. The window caption.
    setWindowTitle(VersionLine());
    // 4. The project file lies in the current directory.
    m_projectFilePath = QFile::decodeName(QByteArray::fromStdString(
        ProjectFilePathFor(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString())));
    // 5. The welcome line.
    LogLine(QStringLiteral("Welcome to ") + VersionLine());
    // 6. The captions.
    AssignCaptions(this);
    // 7. Ready for input.
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSheet1);
    GiveFocus(m_ui->Edit1);

    // 8. ---- Restore of the project used last time (projects part) ----
    //    Sets the ten input texts from the project file and logs one line; a failure
    //    ends this step only, start-up continues in every case.
    RestoreLastProject(projectContextOf(*this));
}

const QString &TForm1::versionLine() const
{
    return VersionLine();
}

void TForm1::LogLine(const QString &text)
{
    m_ui->ListBox1->addItem(LogTimeText(QLocale::system(), QTime::currentTime()) + QStringLiteral(" - ") + text);
    const int last = m_ui->ListBox1->count() - 1;
    m_ui->ListBox1->setCurrentRow(last);
    m_ui->ListBox1->scrollToItem(m_ui->ListBox1->item(last));
}

std::function<void(const QString &)> TForm1::logLineFunction()
{
    return [this](const QString &text) { LogLine(text); };
}

QLineEdit *TForm1::inputEdit(InputField field) const
{
    return findChild<QLineEdit *>(QString::fromLatin1(InputEditNames[static_cast<std::size_t>(field)]));
}

QString TForm1::inputText(InputField field) const
{
    return inputEdit(field)->text();
}

std::array<QString, InputFieldCount> TForm1::inputTexts() const
{
    std::array<QString, InputFieldCount> texts;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        texts[i] = inputText(static_cast<InputField>(i));
    return texts;
}

void TForm1::projectNamed(const QString &name)
{
    m_lastCalculation.projectNamed(name, inputTexts());
}

void TForm1::setInputText(InputField field, const QString &text)
{
    inputEdit(field)->setText(text);
}

// ---- Close and system commands ------------------------------------------------------

void TForm1::SpeedButton1Click()
{
    SystemCommand(ScClose);
}

void TForm1::About1Click()
{
    SystemCommand(CmdAbout);
}

void TForm1::Help2Click()
{
    SystemCommand(CmdHelp);
}

void TForm1::License1Click()
{
    SystemCommand(CmdLicense);
}

void TForm1::SystemCommand(int command)
{
    switch (command) {
    case CmdAbout:
    case CmdHelp:
    case CmdLicense:
        ShowInformation(command);
        break;
    case ScClose:
        if (m_excelStartFailed) {
            // The export left the spreadsheet server in an unknown state: end at once,
            // without the close query and without any clean-up.
            std::_Exit(255);
        }
        m_closingBySystemCommand = true;
        close();
        m_closingBySystemCommand = false;
        break;
    default:
        break;
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!m_closingBySystemCommand) {
        // The title bar's close box, Alt+F4 or any other close request of the window
        // system takes the path of the Close command.
        event->ignore();
        QMetaObject::invokeMethod(
            this, [this] { SystemCommand(ScClose); }, Qt::QueuedConnection);
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

void TForm1::setCommandsEnabled(bool enabled)
{
    m_commandsEnabled = enabled;
    for (QWidget *command : {static_cast<QWidget *>(m_ui->SpeedButton4), static_cast<QWidget *>(m_ui->SpeedButton5),
                             static_cast<QWidget *>(m_ui->SpeedButton8), static_cast<QWidget *>(m_ui->SpeedButton9)})
        command->setEnabled(enabled);
    m_ui->OpenProject1->setEnabled(enabled);
}

void TForm1::FormCloseQuery(bool &canClose)
{
    canClose = m_closeAllowed;
    // A report being written or printed is finished first; the window then closes.
    if (canClose && m_work->holdClose())
        canClose = false;
    // The site window goes first; its unsaved changes may keep both open.
    if (canClose && m_siteWindow && !m_siteWindow->close())
        canClose = false;
}

void TForm1::ShowInformation(int command)
{
    // ---- Information dialog (info part) ----
    // The About, Help or License text in the modal information dialog, captioned with
    // the program title; returns when the user has closed it.
    info::RunInfoCommand(this, command, versionLine());
}

// ---- Project, graph and export commands ---------------------------------------------

void TForm1::SpeedButton3Click()
{
    if (!m_commandsEnabled)
        return;
    // ---- Open Project (projects part) ----
    TForm7 dialog(projectContextOf(*this), this);
    dialog.exec();
}

void TForm1::SpeedButton6Click()
{
    // ---- Save Project (projects part) ----
    TForm6 dialog(projectContextOf(*this), this);
    dialog.exec();
}

void TForm1::SpeedButton8Click()
{
    if (!m_commandsEnabled)
        return;
    if (!m_hasResults)
        SpeedButton4Click();
    if (!m_hasResults)
        return;
    // ---- Graph window (graph part) ----
    // Modal over this window, destroyed once it has closed.
    TForm8 graph(this, m_completed, logLineFunction());
    graph.exec();
}

void TForm1::SpeedButton9Click()
{
    if (!m_commandsEnabled)
        return;
    ExportHost host;
    host.window = this;
    host.applicationTitle = ApplicationTitle();
    host.versionLine = versionLine();
    host.logLine = logLineFunction();
    host.setCloseAllowed = [this](bool allowed) { setCloseAllowed(allowed); };
    host.setCommandsEnabled = [this](bool enabled) { setCommandsEnabled(enabled); };
    host.markExcelStartFailed = [this] { setExcelStartFailed(true); };
    ConfirmAndExportToExcel(host, m_completed);
}

void TForm1::SaveReport1Click()
{
    if (const auto &report = m_lastCalculation.report()) {
        if (const std::optional<report::ReportData> described = report::DescribeReport(this, *report))
            m_reportCommands->saveReport(*described);
    }
}

void TForm1::PrintReport1Click()
{
    if (const auto &report = m_lastCalculation.report()) {
        if (const std::optional<report::ReportData> described = report::DescribeReport(this, *report))
            m_reportCommands->printReport(*described);
    }
}

void TForm1::Site1Click()
{
    m_siteWindow = sitewindow::OpenSiteWindow(this, [this] { return inputTexts(); });
}

// ---- Input and Calculate ------------------------------------------------------------

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::KeyPress)
        return filterInputKey(edit, static_cast<QKeyEvent *>(event));
    if (edit && event->type() == QEvent::InputMethod) {
        // Text composed by an input method obeys the same filter as typed keys.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        if (!IsTypableInputText(input->commitString()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::filterInputKey(QLineEdit *edit, QKeyEvent *event)
{
    switch (ClassifyInputKey(*event)) {
    case InputKeyVerdict::Pass:
        return false;
    case InputKeyVerdict::Discard:
        return true;
    case InputKeyVerdict::Enter:
        if (edit == m_ui->Edit17) {
            SpeedButton4Click();
        } else {
            // Posted, as a dialog moves on: the focus goes to the next control once
            // the key has been dealt with.
            QMetaObject::invokeMethod(
                this, [this] { focusNextChild(); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

bool TForm1::ValidateInputs()
{
    std::array<std::string, InputFieldCount> texts;
    std::array<std::string_view, InputFieldCount> views;
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        texts[i] = inputText(static_cast<InputField>(i)).toStdString();
        views[i] = texts[i];
    }
    const ValidationOutcome outcome = ConvertInputs(views, m_data.source, DecimalSeparator());
    if (outcome.ok())
        return true;

    QString text = QString::fromStdString(ValidationMessage(outcome));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    dialogs::error(this, QStringLiteral("Error"), text);
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSheet1);
    GiveFocus(m_ui->Edit1);
    return false;
}

void TForm1::SpeedButton4Click()
{
    // Not while an export reads the data (Enter in Edit17 ends here too).
    if (!m_commandsEnabled)
        return;
    if (!ValidateInputs())
        return;
    const char separator = DecimalSeparator();
    const std::array<QString, InputFieldCount> texts = inputTexts();
    const QDateTime calculatedAt = QDateTime::currentDateTime();
    std::vector<QString> calculationLog;
    RunCalculation(
        m_data,
        [this, &calculationLog](const std::string &text) {
            calculationLog.push_back(QString::fromStdString(text));
            LogLine(calculationLog.back());
        },
        separator);

    fillResultFields();

    LogLine(QStringLiteral("Started to fill the table"));
    m_tableModel->setProfile(m_data.profile, separator);
    LogLine(QStringLiteral("Table filled"));
    // Each plausibility finding is one more log line: "Warning: ..." or "Note: ...".
    for (const Finding &finding : CheckCalculation(m_data.source, m_data.results, separator)) {
        const QString grade =
            finding.grade == FindingGrade::Warning ? QStringLiteral("Warning") : QStringLiteral("Note");
        LogLine(grade + QStringLiteral(": ") + QString::fromStdString(finding.text));
    }

    m_ui->PageControl1->setTabVisible(m_ui->PageControl1->indexOf(m_ui->TabSheet2), true);
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSheet2);
    GiveFocus(m_ui->Edit10);
    m_hasResults = true;

    // What the graph window, the export and the report read from now on: this
    // calculation as completed. A later Calculate that fails half-way leaves its partial
    // values in m_data only.
    m_completed = m_data;
    m_lastCalculation.record(texts, m_data, std::move(calculationLog), calculatedAt, separator);
    m_ui->SaveReport1->setEnabled(true);
    m_ui->PrintReport1->setEnabled(true);
}

void TForm1::fillResultFields()
{
    const char separator = DecimalSeparator();
    for (std::size_t i = 0; i < ShownResults.size(); ++i) {
        const float value = m_data.results.*(ShownResults[i].member);
        ShowText(findChild<QLineEdit *>(QString::fromLatin1(ResultEditNames[i])),
                 QString::fromStdString(FormatGeneral(value, separator)));
    }
}

} // namespace talvex
