#pragma once

#include <QDialog>
#include <QString>

class Ribbon;
class Workbench;

/// The base of the program's fixed-size windows: a dialog without maximise
/// or minimise whose ribbon strip carries its caption and a help button, put
/// in normal state in the middle of the main window's screen before it is
/// shown, brought back at once when something maximises it, and naming its
/// controls anew whenever it is shown or the language changes.
class FixedDialog : public QDialog
{
    Q_OBJECT

public:
    Ribbon *ribbon() const { return m_ribbon; }

protected:
    /// A window named \a objectName (its name in the text table) with
    /// \a designCaption on its ribbon strip until the language pass; the help
    /// button opens \a helpPage of the current help folder.
    FixedDialog(Workbench &workbench, const QString &objectName, const QString &designCaption, const QString &helpPage);

    /// Normal state, fitted to its contents, centred on the main window's screen.
    void placeForShowing();

    /// The help page the help button opens from now on.
    void setHelpPage(const QString &page) { m_helpPage = page; }

    /// Names the controls whose names come from captions; runs when the
    /// window is shown and when the language changes.
    virtual void updateAccessibleNames() { }

    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    Workbench &m_workbench;

private:
    Ribbon *m_ribbon;
    QString m_helpPage;
};
