#pragma once

#include "widgets/FixedDialog.h"

class FileBrowser;
class QLabel;
class QLineEdit;
class Workbench;

/// The product directory window: creates the directory customer_product_revision
/// below the current machine's program directory, then moves the file browser
/// there. The three texts name one folder, so none may hold a "/".
class TForm_DIR : public FixedDialog
{
    Q_OBJECT

public:
    /// The program directory is the current machine's (ending in "/", empty
    /// when no machine is current) each time the window opens; the new
    /// directory is shown in \a browser.
    TForm_DIR(Workbench &workbench, FileBrowser &browser);

    /// The "Criar Diretório" button: prepare() and show modally.
    void open() override;

    /// Everything open() does before the modal show: caption, the program
    /// directory, the three input fields emptied, normal state, centred.
    void prepare();

    /// "&Cadastrar": checks the fields, creates the directory and closes;
    /// a failed check or creation reports why and keeps the window open.
    void BitBtn1Click();

private:
    void updateAccessibleNames() override;

    FileBrowser &m_browser;
    QLabel *m_labels[4];
    QLineEdit *m_programs;
    QLineEdit *m_customer;
    QLineEdit *m_product;
    QLineEdit *m_revision;
};
