/*
 * Builds and runs the editor font window, which holds a list of installed typefaces, a size field
 * and a preview label whose font follows both. prepare() loads the stored name and size into the
 * controls and the preview before each showing, and the list and size handlers only restyle the
 * preview. Apply first writes both values to the editor settings file. Only when that write
 * succeeds does it copy them into the workbench settings, close the dialog and hand the font to
 * every open editor.
 */
#include "editor/TForm_Font.h"

#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/ProgramSettings.h"
#include "base/SettingsKeys.h"
#include "editor/EditorDocuments.h"
#include "editor/FontChoices.h"
#include "editor/ProgramEditor.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

/// A size field that settles a blank or out-of-range entry when it is left.
class FontSizeBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    // The spin box calls this for an entry it cannot accept as it stands. When
    // FontChoices::sizeFromText yields a size, the entry is replaced by that number; otherwise the
    // input is left unchanged.
    void fixup(QString &input) const override
    {
        if (const std::optional<int> size = FontChoices::sizeFromText(input)) {
            input = QString::number(*size);
        }
    }
};

// Private families are dropped before the list goes to FontChoices::familyList. Its result fills
// the combo box once, at construction, so fonts installed while the window exists are not listed.
QStringList installedFamilies()
{
    QStringList families;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family)) {
            families.append(family);
        }
    }
    return FontChoices::familyList(families);
}

} // namespace

TForm_Font::TForm_Font(Workbench &workbench)
    : FixedDialog(workbench, QStringLiteral("Form_Font"), QStringLiteral("VORN Transfer - Vs.2.3.0 - Fonte"),
                  QStringLiteral("func05.9.html"))
    , m_nameLabel(new QLabel(QStringLiteral("Nome da Fonte :"), this))
    , m_sizeLabel(new QLabel(QStringLiteral("Tamanho da Fonte : "), this))
    , m_families(new QComboBox(this))
    , m_size(new FontSizeBox(this))
    , m_preview(new QLabel(QStringLiteral("N10X2Y3Z4"), this))
{
    auto *group = new QGroupBox(QStringLiteral(" Dados da Fonte dos Arquivos CNC "), this);
    group->setObjectName(QStringLiteral("GroupBox3"));
    m_nameLabel->setObjectName(QStringLiteral("Label1"));
    m_sizeLabel->setObjectName(QStringLiteral("Label2"));
    m_nameLabel->setParent(group);
    m_sizeLabel->setParent(group);

    m_families->setParent(group);
    m_families->setObjectName(QStringLiteral("ComboBox1"));
    m_families->setEditable(false);
    m_families->setMinimumWidth(260);
    m_families->addItems(installedFamilies());
    // No typeface is selected until prepare() picks the stored one.
    m_families->setCurrentIndex(-1);
    m_nameLabel->setBuddy(m_families);

    m_size->setParent(group);
    m_size->setObjectName(QStringLiteral("SpinEdit1"));
    m_size->setRange(FontChoices::kMinimumSize, FontChoices::kMaximumSize);
    m_size->setValue(FontChoices::kMinimumSize);
    m_sizeLabel->setBuddy(m_size);

    m_preview->setParent(group);
    m_preview->setObjectName(QStringLiteral("Panel1"));
    m_preview->setFrameShape(QFrame::Box);
    m_preview->setFrameShadow(QFrame::Plain);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setAutoFillBackground(true);
    QPalette white = m_preview->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    m_preview->setPalette(white);
    // A fixed frame: a large size must not grow the dialog.
    m_preview->setFixedSize(360, 90);
    QFont previewFont = m_preview->font();
    previewFont.setPointSize(FontChoices::kMinimumSize);
    m_preview->setFont(previewFont);

    // activated fires only on a user's choice and not on setCurrentIndex, so prepare() must set
    // the preview's family itself.
    connect(m_families, &QComboBox::activated, this, &TForm_Font::ComboBox1Change);
    connect(m_size, &QSpinBox::valueChanged, this, &TForm_Font::SpinEdit1Change);

    auto *grid = new QGridLayout(group);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_families, 0, 1);
    grid->addWidget(m_sizeLabel, 1, 0);
    grid->addWidget(m_size, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_preview, 2, 0, 1, 2, Qt::AlignCenter);

    QPushButton *apply = NamedControls::layOutFixedDialog(this, ribbon(), group, QStringLiteral("&Aplicar"),
                                                          QStringLiteral("&Cancelar"));
    connect(apply, &QPushButton::clicked, this, &TForm_Font::BitBtn1Click);
    updateAccessibleNames();
}

void TForm_Font::open()
{
    prepare();
    exec();
}

void TForm_Font::prepare()
{
    m_applied = false;
    ribbon()->setCaption(T(u"Form_Font.Ribbon1"));

    const QString &stored = m_workbench.settings().EditorFontName;
    // MatchFixedString compares whole names without regard to case. An empty stored name, or one
    // not in the list, gives -1 and leaves the list blank while the preview falls back to the
    // dialog's own family.
    const int index = stored.isEmpty() ? -1 : m_families->findText(stored, Qt::MatchFixedString);
    m_families->setCurrentIndex(index);
    // The preview shows what the editors will show: the stored typeface, or
    // the fall-back font when it is not installed.
    QFont preview = m_preview->font();
    preview.setFamily(index >= 0 ? m_families->itemText(index) : font().family());
    preview.setPointSize(FontChoices::clampSize(m_workbench.settings().EditorFontSize));
    m_preview->setFont(preview);
    // When this changes the spin box's value, valueChanged runs SpinEdit1Change, which writes the
    // same size into the preview again.
    m_size->setValue(FontChoices::clampSize(m_workbench.settings().EditorFontSize));

    updateAccessibleNames();
    placeForShowing();
}

void TForm_Font::ComboBox1Change()
{
    QFont preview = m_preview->font();
    preview.setFamily(m_families->currentText());
    m_preview->setFont(preview);
}

void TForm_Font::SpinEdit1Change()
{
    QFont preview = m_preview->font();
    preview.setPointSize(m_size->value());
    m_preview->setFont(preview);
}

void TForm_Font::BitBtn1Click()
{
    // Settle an entry the field still holds (a blank one becomes 8).
    m_size->interpretText();
    // With no typeface selected the name is stored empty, and prepare() later reads that as no
    // stored typeface.
    const QString name = m_families->currentIndex() >= 0 ? m_families->currentText() : QString();
    const int size = m_size->value();

    using namespace SettingsKeys;
    IniFile ini(m_workbench.settings().editorIniPath());
    // Both keys go in one write. If it fails, an error is shown and the dialog stays open with the
    // workbench settings and the editors untouched.
    if (!ini.write({{kFontSection.toString(), kFontName.toString(), name},
                    {kFontSection.toString(), kFontSize.toString(), QString::number(size)}})) {
        MessageBoxes::showStandardError(this, Messages::unableToWrite(ini));
        return;
    }
    m_workbench.settings().EditorFontName = name;
    m_workbench.settings().EditorFontSize = size;
    m_applied = true;
    // m_applied is already true when the dialog closes, and the open editors are restyled only
    // after the close.
    accept();
    m_workbench.documents().forEachEditor([&](ProgramEditor *editor) { editor->applyFont(name, size); });
}

void TForm_Font::updateAccessibleNames()
{
    // This runs at construction and on every prepare(), so the fields' accessible names follow the
    // labels' current texts.
    m_families->setAccessibleName(accessibleCaption(m_nameLabel->text()));
    m_size->setAccessibleName(accessibleCaption(m_sizeLabel->text()));
}
