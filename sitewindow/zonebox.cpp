/*
 * Holds the protection-zone widgets and the optional imported outline, and converts the widgets'
 * state to and from ZoneTexts. zone() turns those texts into zone settings through ZoneSettingsOf
 * with the user's decimal separator. Edits by the user emit changed(). The import button only
 * emits importRequested, and the window answers by calling setOutline, which itself emits nothing.
 * setTexts blocks the combo boxes' signals, and setText on the line edits does not fire
 * textEdited, so loading texts emits no changed().
 */
#include "sitewindow/zonebox.h"

#include "platform/locale/numberseparators.h"
#include "ui_zonebox.h"

#include <QSignalBlocker>

namespace talvex::sitewindow {

ZoneBox::ZoneBox(QWidget *parent)
    : QGroupBox(parent)
    , m_ui(std::make_unique<Ui::ZoneBox>())
{
    m_ui->setupUi(this);
    connect(m_ui->importOutlineButton, &QPushButton::clicked, this, &ZoneBox::importRequested);
    connect(m_ui->removeOutlineButton, &QPushButton::clicked, this, [this] {
        // Removing the outline is a user edit, so it emits changed(), unlike a plain setOutline
        // call.
        setOutline(std::nullopt);
        Q_EMIT changed();
    });
    connect(m_ui->zoneWidthBox, &QComboBox::currentIndexChanged, this, [this] {
        showWidthChoice();
        Q_EMIT changed();
    });
    connect(m_ui->rhumbsBox, &QComboBox::currentIndexChanged, this, &ZoneBox::changed);
    for (QLineEdit *edit : {m_ui->zoneWidthEdit, m_ui->windRoseEdit, m_ui->boundaryStepEdit})
        connect(edit, &QLineEdit::textEdited, this, &ZoneBox::changed);
    // The box starts with no outline and with the texts ZoneTextsOf gives for default settings.
    setOutline(std::nullopt);
    setTexts(ZoneTextsOf({}, DecimalSeparator()));
}

ZoneBox::~ZoneBox() = default;

void ZoneBox::setOutline(std::optional<site::Polygon> outline, const QString &from)
{
    m_outline = std::move(outline);
    if (!m_outline) {
        m_ui->outlineLabel->setText(QStringLiteral("none"));
    } else {
        // The first ring is counted as the outline and each further ring as a hole: 3 rings of
        // which the first has 12 points read "a polygon of 12 corners and 2 holes". No rings gives
        // 0 corners.
        const std::size_t corners = m_outline->rings.empty() ? 0 : m_outline->rings.front().size();
        QString text = QStringLiteral("a polygon of %1 corners").arg(corners);
        if (m_outline->rings.size() > 1)
            text += QStringLiteral(" and %1 holes").arg(m_outline->rings.size() - 1);
        if (!from.isEmpty())
            text += QStringLiteral(" from ") + from;
        m_ui->outlineLabel->setText(text);
    }
    m_ui->removeOutlineButton->setEnabled(m_outline.has_value());
}

ZoneTexts ZoneBox::texts() const
{
    ZoneTexts texts;
    texts.widthChoice = m_ui->zoneWidthBox->currentIndex();
    texts.width = m_ui->zoneWidthEdit->text();
    // The rhumbs count is read from the combo box's text, not from its index.
    texts.rhumbs = m_ui->rhumbsBox->currentText().toInt();
    texts.windRose = m_ui->windRoseEdit->text();
    texts.boundaryStep = m_ui->boundaryStepEdit->text();
    return texts;
}

void ZoneBox::setTexts(const ZoneTexts &texts)
{
    const QSignalBlocker width(m_ui->zoneWidthBox), rhumbs(m_ui->rhumbsBox);
    m_ui->zoneWidthBox->setCurrentIndex(texts.widthChoice);
    m_ui->zoneWidthEdit->setText(texts.width);
    // findText returns -1 for a count the list lacks, and std::max turns that into the first
    // entry.
    m_ui->rhumbsBox->setCurrentIndex(std::max(0, m_ui->rhumbsBox->findText(QString::number(texts.rhumbs))));
    m_ui->windRoseEdit->setText(texts.windRose);
    m_ui->boundaryStepEdit->setText(texts.boundaryStep);
    // Called directly because the index signal that would run it was blocked above.
    showWidthChoice();
}

std::optional<site::ProtectionZoneSettings> ZoneBox::zone(QStringList &problems) const
{
    return ZoneSettingsOf(texts(), DecimalSeparator(), problems);
}

void ZoneBox::showWidthChoice()
{
    // The metres field is editable only while the width choice is at index ZoneWidthChoice.
    m_ui->zoneWidthEdit->setEnabled(m_ui->zoneWidthBox->currentIndex() == ZoneWidthChoice);
}

} // namespace talvex::sitewindow
