/*
 * Runs the dialog that gathers where the zone lies and checks it as the user types. Every change
 * to a field or to the no-position box calls update(), which parses both texts, writes a status
 * line under each field and enables OK only when valid() holds. placement() and valid() parse the
 * same texts again whenever they are asked, so nothing parsed is stored between calls. The helpers
 * above the class turn parsed values and parser messages into the status lines.
 */
#include "zones/placementdialog.h"

#include "platform/fieldfocus/fieldfocus.h"

#include "ui_placementdialog.h"

#include <QPushButton>

#include <array>
#include <cmath>

namespace talvex::zones {

namespace {

// Only the magnitude is written, by DirectionText; callers add the hemisphere letter from the
// sign, so -33.9 appears as 33.9 with S.
QString Degrees(double value)
{
    return QString::fromStdString(DirectionText(std::fabs(value)));
}

// "50.0875° N, 14.4213° E": how the position was read.
QString PositionReading(const GeoPosition &position)
{
    return QStringLiteral("%1° %2, %3° %4")
        .arg(Degrees(position.latitude), position.latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"),
             Degrees(position.longitude), position.longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"));
}

// The point of the compass the wind blows toward: where the zone lies.
QString Downwind(double windFrom)
{
    static const std::array<const char *, 16> Points = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                                        "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    // The zone lies opposite the wind's origin: a wind from 225 gives 45, and 45 / 22.5 = 2 picks
    // NE. The modulo sends values that round up to 16, such as 355 (15.8), back to N.
    const double toward = std::fmod(windFrom + 180.0, 360.0);
    const auto index = static_cast<std::size_t>(std::lround(toward / 22.5)) % Points.size();
    return QStringLiteral("The zone lies toward %1° (%2).")
        .arg(QString::fromStdString(DirectionText(toward)), QString::fromLatin1(Points[index]));
}

// A message of the parser as a sentence of its own.
QString Sentence(const std::string &text)
{
    QString sentence = QString::fromStdString(text);
    // Parser messages start in lower case and have no full stop; an empty message becomes a lone
    // full stop.
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    return sentence + QLatin1Char('.');
}

void ShowStatus(QLabel &label, const QString &text, bool problem)
{
    label.setText(text);
    // An empty style sheet restores the label's normal colour once a problem is cleared.
    label.setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
}

} // namespace

PlacementDialog::PlacementDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PlacementDialog>())
{
    m_ui->setupUi(this);
    // The remembered texts are there to be kept or typed over, as in the main window's fields.
    SelectWholeTextOnFocus(m_ui->positionEdit);
    SelectWholeTextOnFocus(m_ui->windEdit);
    // The final update() call sets the status lines and OK before any text is given.
    connect(m_ui->positionEdit, &QLineEdit::textChanged, this, &PlacementDialog::update);
    connect(m_ui->windEdit, &QLineEdit::textChanged, this, &PlacementDialog::update);
    connect(m_ui->localCheck, &QCheckBox::toggled, this, &PlacementDialog::update);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    update();
}

PlacementDialog::~PlacementDialog() = default;

void PlacementDialog::setTexts(const QString &position, const QString &windFrom, bool noPosition)
{
    m_ui->positionEdit->setText(position);
    m_ui->windEdit->setText(windFrom);
    m_ui->localCheck->setChecked(noPosition);
    // This covers a call that changes no field and so emits no signal.
    update();
}

QString PlacementDialog::positionText() const
{
    return m_ui->positionEdit->text();
}

QString PlacementDialog::windText() const
{
    return m_ui->windEdit->text();
}

bool PlacementDialog::noPosition() const
{
    return m_ui->localCheck->isChecked();
}

Placement PlacementDialog::placement() const
{
    Placement placement;
    // With no position the texts are ignored and the default applies: plane metres with the wind
    // from 270.
    if (noPosition())
        return placement;
    std::string error;
    placement.origin = ParsePosition(positionText().toStdString(), error);
    // A text that fails to parse leaves the default value, which is why callers check valid()
    // first.
    if (const std::optional<double> wind = ParseWindDirection(windText().toStdString(), error))
        placement.windFrom = *wind;
    return placement;
}

bool PlacementDialog::valid() const
{
    if (noPosition())
        return true;
    std::string error;
    return ParsePosition(positionText().toStdString(), error) && ParseWindDirection(windText().toStdString(), error);
}

void PlacementDialog::update()
{
    const bool local = noPosition();
    for (QWidget *field : {static_cast<QWidget *>(m_ui->positionEdit), static_cast<QWidget *>(m_ui->windEdit)})
        field->setEnabled(!local);
    if (local) {
        ShowStatus(*m_ui->positionStatus, QStringLiteral("The files hold metres from the source."), false);
        ShowStatus(*m_ui->windStatus, QStringLiteral("The zone lies toward the east (+x)."), false);
    } else {
        // An empty field shows no status but is still a problem, so OK stays off.
        std::string error;
        if (const auto position = ParsePosition(positionText().toStdString(), error))
            ShowStatus(*m_ui->positionStatus, PositionReading(*position), false);
        else
            ShowStatus(*m_ui->positionStatus, positionText().trimmed().isEmpty() ? QString() : Sentence(error), true);
        if (const auto wind = ParseWindDirection(windText().toStdString(), error))
            ShowStatus(*m_ui->windStatus, Downwind(*wind), false);
        else
            ShowStatus(*m_ui->windStatus, windText().trimmed().isEmpty() ? QString() : Sentence(error), true);
    }
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(valid());
}

} // namespace talvex::zones
