/*
 * Builds the product directory dialog, which creates a folder named customer_product_revision
 * inside the current machine's program directory. The constructor lays out four labelled fields in
 * a group above the dialog buttons; the first field shows the program directory and cannot be
 * edited. prepare() refreshes those fields each time open() shows the window. BitBtn1Click runs
 * its checks in order: required fields, no "/", a usable program directory, no existing entry. It
 * then creates the path, reports the result, moves the file browser to the new folder and accepts.
 * updateAccessibleNames relies on m_labels and the four edits sharing one index order.
 */
#include "app/TForm_DIR.h"

#include "app/FileBrowser.h"
#include "base/ShellCopy.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

TForm_DIR::TForm_DIR(Workbench &workbench, FileBrowser &browser)
    : FixedDialog(workbench, QStringLiteral("Form_DIR"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Criar Diretório de Programas"),
                  QStringLiteral("func03.3.html"))
    , m_browser(browser)
{

    auto *group = new QGroupBox(QStringLiteral(" Dados "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    const std::array<QStringView, 4> captions
        = {u"Diretório de Programas :", u"Empresa ou Cliente :", u"Número do Produto :", u"Revisão do Produto :"};
    m_programs = NamedControls::namedEdit(QStringLiteral("Edit1"), 320, false, group);
    // The program directory is only ever filled from the current machine in prepare(), so new
    // folders can only be made under it.
    m_programs->setReadOnly(true);
    m_customer = NamedControls::namedEdit(QStringLiteral("Edit2"), 320, false, group);
    m_product = NamedControls::namedEdit(QStringLiteral("Edit3"), 320, false, group);
    m_revision = NamedControls::namedEdit(QStringLiteral("Edit4"), 320, false, group);
    const std::array<QLineEdit *, 4> edits = {m_programs, m_customer, m_product, m_revision};
    auto *grid = new QGridLayout(group);
    // Label i is the buddy of edit i and names it in updateAccessibleNames, so captions, m_labels
    // and edits must stay in the same order.
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(captions[std::size_t(i)].toString(), group);
        m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        m_labels[i]->setBuddy(edits[std::size_t(i)]);
        grid->addWidget(m_labels[i], i, 0);
        grid->addWidget(edits[std::size_t(i)], i, 1);
    }

    QPushButton *create = NamedControls::layOutFixedDialog(this, ribbon(), group, QStringLiteral("&Cadastrar"),
                                                           QStringLiteral("Cance&lar"));
    // This button is the dialog's only path to accept(); the dialog closes only after a folder was
    // actually created.
    connect(create, &QPushButton::clicked, this, &TForm_DIR::BitBtn1Click);
    updateAccessibleNames();
}

void TForm_DIR::open()
{
    prepare();
    exec();
}

void TForm_DIR::prepare()
{
    ribbon()->setCaption(T(u"Form_DIR.Ribbon1"));
    // Read again at every opening, because the current machine can change between openings.
    m_programs->setText(m_workbench.currentMachine().ProgramsDir);
    m_customer->clear();
    m_product->clear();
    m_revision->clear();
    // Focus starts on the first field the user can edit; the program directory field is read-only.
    m_customer->setFocus();
    updateAccessibleNames();
    placeForShowing();
}

void TForm_DIR::BitBtn1Click()
{
    // Fields are checked in screen order, so only the first empty one is reported and focused.
    // Text is trimmed first, so "   " counts as empty and shows FillCustomer.
    const std::array<std::pair<QLineEdit *, QStringView>, 3> required = {{
        {m_customer, u"Msg.NewDir.FillCustomer"},
        {m_product, u"Msg.NewDir.FillProductNumber"},
        {m_revision, u"Msg.NewDir.FillProductReview"},
    }};
    for (const auto &[field, message] : required) {
        if (field->text().trimmed().isEmpty()) {
            MessageBoxes::show(this, T(message));
            field->setFocus();
            return;
        }
    }

    // One folder below the program directory: a "/" would nest folders, or
    // with ".." leave the program directory altogether.
    const std::array<std::pair<QLineEdit *, QStringView>, 3> singleNames = {{
        {m_customer, u"Msg.NewDir.SlashInCustomer"},
        {m_product, u"Msg.NewDir.SlashInProductNumber"},
        {m_revision, u"Msg.NewDir.SlashInProductReview"},
    }};
    for (const auto &[field, message] : singleNames) {
        // The raw text is tested here; surrounding spaces are trimmed later, when the name is
        // built.
        if (field->text().contains(u'/')) {
            MessageBoxes::show(this, T(message));
            field->setFocus();
            return;
        }
    }

    const QString programsDir = m_programs->text();
    // A machine stored without a program directory has "/" here: its
    // product folders would land at the root of the file system.
    if (!programsDir.isEmpty() && QString(programsDir).remove(u'/').trimmed().isEmpty()) {
        MessageBoxes::show(this, T(u"Msg.NewDir.ProgramsDirEmpty"));
        return;
    }
    // A separator is added only when one is missing. With "/data/progs" and ACME, 123, B the
    // result is "/data/progs/ACME_123_B". "/data/progs/" gives the same path without a doubled
    // slash.
    const QString base = programsDir.isEmpty() || programsDir.endsWith(u'/') ? programsDir : programsDir + u'/';
    const QString directory = base + m_customer->text().trimmed() + u'_' + m_product->text().trimmed() + u'_'
        + m_revision->text().trimmed();

    // isDir() is false for a missing path and for a plain file, so both are reported as a missing
    // program directory.
    if (programsDir.isEmpty() || !QFileInfo(programsDir).isDir()) {
        MessageBoxes::show(
            this, T(u"Msg.NewDir.ProgramsDirMissingPrefix") + programsDir + T(u"Msg.NewDir.ProgramsDirMissingSuffix"));
        return;
    }
    // exists() follows links and is false for a dangling link; isSymLink() still catches that
    // case, so an existing entry of either kind is never overwritten.
    if (const QFileInfo existing(directory); existing.exists() || existing.isSymLink()) {
        MessageBoxes::show(this, T(u"Msg.NewDir.ExistsPrefix") + directory + T(u"Msg.NewDir.ExistsSuffix"));
        m_customer->setFocus();
        return;
    }
    QString reason;
    // On failure, reason receives the text appended after the message's suffix.
    if (!MakeDirectoryPath(directory, &reason)) {
        MessageBoxes::show(
            this, T(u"Msg.NewDir.CreateFailedPrefix") + directory + T(u"Msg.NewDir.CreateFailedSuffix") + reason);
        m_customer->setFocus();
        return;
    }
    MessageBoxes::show(this, T(u"Msg.NewDir.CreatedPrefix") + directory + T(u"Msg.NewDir.CreatedSuffix"));
    // The browser moves to the new folder before the dialog closes, so the user sees it at once.
    m_browser.FUNC_Atualizar_DIR(0, directory);
    accept();
}

void TForm_DIR::updateAccessibleNames()
{
    const std::array<QLineEdit *, 4> edits = {m_programs, m_customer, m_product, m_revision};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // Names come from the labels' current text, so after a language change they follow the new
        // captions.
        edits[i]->setAccessibleName(accessibleCaption(m_labels[i]->text()));
    }
}
