#pragma once

#include "dnc/DncProfile.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

/// The "DNC" page of the machine register window: every setting of a serial
/// machine's line profile, the texts in their visible form (\0, \r, \n, …).
/// It only shows and reads values; checking and saving them is the window's.
class DncProfilePage : public QWidget
{
    Q_OBJECT

public:
    explicit DncProfilePage(QWidget *parent = nullptr);

    /// Shows \a profile in the controls.
    void setProfile(const DncProfile &profile);
    /// The profile the controls hold, texts as typed.
    DncProfile profile() const;

    /// Makes every control read-only (view mode) or editable again.
    void setLocked(bool locked);

    /// The control of the first setting of \a profile that problem() refuses,
    /// in problem()'s order; nullptr when it refuses none.
    QWidget *problemField(const DncProfile &profile) const;

private:
    QSpinBox *m_leaderNuls; // SpinEdit1
    QLineEdit *m_textBefore; // Edit10
    QLineEdit *m_textAfter; // Edit11
    QComboBox *m_endOfBlock; // ComboBox9
    QSpinBox *m_lineDelay; // SpinEdit2
    QSpinBox *m_bytesAfterXoff; // SpinEdit3
    QCheckBox *m_dripFeed; // CheckBox2
    QComboBox *m_characterSet; // ComboBox10
    QSpinBox *m_maxLineLength; // SpinEdit4
    QLineEdit *m_restartText; // Edit14
    QDoubleSpinBox *m_silence; // SpinEdit5, seconds
    QLineEdit *m_endPattern; // Edit12
    QLineEdit *m_requestPattern; // Edit13
    QComboBox *m_receiveNaming; // ComboBox11
    QLineEdit *m_extension; // Edit15
};
