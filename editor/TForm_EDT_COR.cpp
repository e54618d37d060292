/*
 * A fixed dialog for choosing the 22 G-code colours, where each row shows a label, the colour's
 * name in a read-only box, a swatch and a button that opens the colour chooser. prepare loads the
 * stored colours into m_values and into the rows, and chooseColour changes a single row.
 * BitBtn1Click writes every value to the editor's ini file and, only if that succeeds, copies them
 * into the settings, accepts the dialog and calls m_coloursApplied. m_values is the working copy,
 * so the settings change only through the apply button.
 */
#include "editor/TForm_EDT_COR.h"

#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/ProgramSettings.h"
#include "base/SettingsKeys.h"
#include "editor/ColourNames.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/UserDialogs.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The object name number of each row's label, in row order.
constexpr std::array<int, TForm_EDT_COR::kRows> kLabelNumbers
    = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 3, 21, 22};

/// What each row colours, as its design caption names it.
constexpr std::array<QStringView, TForm_EDT_COR::kRows> kRowSubjects
    = {u"A", u"B", u"C", u"F", u"G", u"I", u"J", u"K",  u"M",  u"N",  u"R",
       u"S", u"T", u"X", u"Y", u"Z", u"%", u"#", u"<>", u"()", u"{}", u"[]"};

// The first 12 rows go in grid columns 0 to 3 and the other 10 in columns 5 to 8, again from grid
// row 0. For example, row index 14 lands on grid row 2 in column 5, and column 4 is left empty as
// a gap.
constexpr int kLeftColumnRows = 12;

} // namespace

TForm_EDT_COR::TForm_EDT_COR(Workbench &workbench)
    : FixedDialog(workbench, QStringLiteral("Form_EDT_COR"), QStringLiteral("VORN Transfer - Vs.2.3.0 - Cor Código G"),
                  QStringLiteral("func05.10.html"))
{

    auto *group = new QGroupBox(QStringLiteral(" Cores Padrões para o código G "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setColumnMinimumWidth(4, 24);
    for (int row = 0; row < kRows; ++row) {
        const int n = row + 1;
        Row &r = m_rows[row];
        r.label = new QLabel(u"Função " + kRowSubjects[row] + u" :", group);
        // Label numbers do not follow the rows: the third row's label is Label4, and Label3
        // belongs to the twentieth row, "()". The edit boxes, swatches and buttons use row + 1.
        r.label->setObjectName(u"Label" + QString::number(kLabelNumbers[row]));
        r.name = new QLineEdit(group);
        r.name->setObjectName(u"Edit" + QString::number(n));
        r.name->setReadOnly(true);
        // Wide enough for the text "clMoneyGreen" plus 16 pixels.
        r.name->setFixedWidth(r.name->fontMetrics().horizontalAdvance(QStringLiteral("clMoneyGreen")) + 16);
        r.swatch = new QFrame(group);
        r.swatch->setObjectName(u"Shape" + QString::number(n));
        r.swatch->setFixedSize(22, 22);
        r.swatch->setFrameShape(QFrame::Box);
        r.swatch->setAutoFillBackground(true);
        r.button = new QToolButton(group);
        r.button->setObjectName(u"SpeedButton" + QString::number(n));
        r.button->setText(QStringLiteral("..."));
        r.button->setAutoRaise(true);
        r.label->setBuddy(r.button);
        // row is captured by value, so each button chooses the colour for its own row.
        connect(r.button, &QToolButton::clicked, this, [this, row] { chooseColour(row); });

        // Rows 1 to 12 on the left, the others on the right.
        const int gridRow = row < kLeftColumnRows ? row : row - kLeftColumnRows;
        const int column = row < kLeftColumnRows ? 0 : 5;
        grid->addWidget(r.label, gridRow, column);
        grid->addWidget(r.name, gridRow, column + 1);
        grid->addWidget(r.swatch, gridRow, column + 2);
        grid->addWidget(r.button, gridRow, column + 3);
        // Every row starts at value 0 until prepare loads the stored colours.
        setRowColour(row, 0);
    }

    QPushButton *apply = NamedControls::layOutFixedDialog(this, ribbon(), group, QStringLiteral("&Aplicar"),
                                                          QStringLiteral("&Cancelar"));
    connect(apply, &QPushButton::clicked, this, &TForm_EDT_COR::BitBtn1Click);
    updateAccessibleNames();
}

void TForm_EDT_COR::open()
{
    // prepare runs before every showing, so the rows always start from the current settings.
    prepare();
    exec();
}

void TForm_EDT_COR::prepare()
{
    // m_applied reports only the current showing.
    m_applied = false;
    ribbon()->setCaption(T(u"Form_EDT_COR.Ribbon1"));
    for (int row = 0; row < kRows; ++row) {
        setRowColour(row, m_workbench.settings().GCodeColours[row]);
    }
    updateAccessibleNames();
    placeForShowing();
}

void TForm_EDT_COR::setRowColour(int row, qint32 value)
{
    m_values[row] = value;
    const ColourNames::Rgb rgb = ColourNames::rgbOf(value);
    QPalette palette = m_rows[row].swatch->palette();
    // The swatch shows its colour through the palette's Window role, which autoFillBackground
    // paints.
    palette.setColor(QPalette::Window, QColor(rgb.red, rgb.green, rgb.blue));
    m_rows[row].swatch->setPalette(palette);
    m_rows[row].name->setText(ColourNames::colourName(value));
}

void TForm_EDT_COR::chooseColour(int row)
{
    // The chooser opens on the colour picked most recently; a cancelled or invalid choice leaves
    // the row unchanged.
    const std::optional<QColor> chosen = UserDialogs::instance().colour(this, m_lastColour);
    if (!chosen || !chosen->isValid()) {
        return;
    }
    m_lastColour = *chosen;
    // The chosen components are turned back into the stored form that setRowColour and the ini
    // file use.
    setRowColour(row, ColourNames::windowsColour(chosen->red(), chosen->green(), chosen->blue()));
}

void TForm_EDT_COR::BitBtn1Click()
{
    using namespace SettingsKeys;
    IniFile ini(m_workbench.settings().editorIniPath());
    QList<IniFile::Entry> entries;
    for (int row = 0; row < kRows; ++row) {
        // Each row goes into its own section, under the same key, as a decimal number.
        entries.append({kColourSections[row].toString(), kColourValue.toString(), QString::number(m_values[row])});
    }
    // All 22 in one replacement of the file, and memory only after it: a
    // failure leaves file, settings and editors as they were.
    if (!ini.write(entries)) {
        // The colours stay in the window, so the user can try again or cancel.
        MessageBoxes::showStandardError(this, Messages::unableToWrite(ini));
        return;
    }
    m_workbench.settings().GCodeColours = m_values;
    m_applied = true;
    accept();
    // The callback runs only after the settings have been updated and the dialog accepted.
    if (m_coloursApplied) {
        m_coloursApplied();
    }
}

void TForm_EDT_COR::updateAccessibleNames()
{
    for (const Row &r : m_rows) {
        // The box holds the colour of that row; the button opens the colour dialog for it.
        const QString row = accessibleCaption(r.label->text());
        r.name->setAccessibleName(row);
        r.button->setAccessibleName(Catalogue::current().format(u"Msg.Access.ChooseColour", row));
    }
}
