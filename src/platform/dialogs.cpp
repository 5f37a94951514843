// SPDX-License-Identifier: MIT
#include "platform/dialogs.h"

#include "platform/forms.h"
#include "core/sysutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

// The holder lives inside the function, so it is constructed on first use and can be reached even
// from another file's static initialisation. It starts empty, which showMessageBox takes as the
// cue for the real box.
MessageBoxPresenter &presenter()
{
    static MessageBoxPresenter p;
    return p;
}

BeepHook &beepHook()
{
    static BeepHook h;
    return h;
}

// A box whose close box (or Alt+F4) gives the request's close result, not the escape button as
// QMessageBox makes it, and that is centred on the screen once its size is final.
class Box : public QMessageBox
{
protected:
    void closeEvent(QCloseEvent *e) override
    {
        // QDialog's own handling, skipping QMessageBox's: rejected with no button clicked.
        QDialog::closeEvent(e); // NOLINT(bugprone-parent-virtual-call)
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // escapeButton() reports only a button set explicitly. QMessageBox itself would go on to
        // detect one, such as the sole button of a box, and press that.
        if (e->matches(QKeySequence::Cancel) && !escapeButton())
            return; // a box without a cancel button ignores Escape
        QMessageBox::keyPressEvent(e);
    }
    void showEvent(QShowEvent *e) override
    {
        QMessageBox::showEvent(e); // lays the box out
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // The frame's rectangle is used because move() positions the window with its frame, so
        // title bar and borders count in the centring.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
};

} // namespace

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter p)
{
    // The moved-from function is in an unspecified state, so it must be assigned again before
    // anything calls it.
    MessageBoxPresenter old = std::move(presenter());
    presenter() = std::move(p);
    return old;
}

int execRealMessageBox(const MessageBoxRequest &request)
{
    Box box;
    // A name in the text that is no UTF-8 shows its stray bytes as replacement characters.
    box.setWindowTitle(request.caption);
    box.setText(displayName(request.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(request.icon);
    box.setWindowModality(Qt::ApplicationModal);
    QHash<QAbstractButton *, int> results;
    for (const MessageBoxButton &b : request.buttons) {
        QPushButton *button = box.addButton(b.caption, QMessageBox::ActionRole);
        results.insert(button, b.result);
        if (b.result == request.defaultResult)
            box.setDefaultButton(button);
        if (b.result == request.escapeResult)
            box.setEscapeButton(button);
    }
    {
        const ActivationReturn back(&box);
        box.exec();
    }
    return box.clickedButton() ? results.value(box.clickedButton(), request.closeResult)
                               : request.closeResult;
}

int showMessageBox(const MessageBoxRequest &request)
{
    if (presenter())
        return presenter()(request);
    return execRealMessageBox(request);
}

QString msgDlgTitle(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    return QApplication::applicationDisplayName();
}

int MessageDlg(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int /*HelpCtx*/)
{
    // Indexed by TMsgDlgType, so the order must match the enum: mtConfirmation is 3 and gives
    // Question.
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                              QMessageBox::Information, QMessageBox::Question,
                                              QMessageBox::NoIcon};
    MessageBoxRequest r;
    r.caption = msgDlgTitle(DlgType);
    r.text = Msg;
    r.icon = icons[DlgType];
    for (TMsgDlgBtn b : Buttons) {
        switch (b) {
        case mbYes:
            r.buttons.append({QStringLiteral("&Yes"), mrYes});
            break;
        case mbNo:
            r.buttons.append({QStringLiteral("&No"), mrNo});
            break;
        case mbOK:
            r.buttons.append({QStringLiteral("OK"), mrOk});
            break;
        case mbCancel:
            r.buttons.append({QStringLiteral("Cancel"), mrCancel});
            break;
        }
    }
    // The default button is OK or Yes; the cancel button is Cancel, else No, else a lone OK.
    auto has = [&](TMsgDlgBtn b) { return Buttons.contains(b); };
    // Without OK or Yes the first button listed is the default: No and Cancel give mrNo.
    r.defaultResult = has(mbOK) ? mrOk : has(mbYes) ? mrYes : r.buttons.value(0).result;
    // Yes with OK matches none of these cases, so Escape does nothing there.
    r.escapeResult = has(mbCancel)                        ? mrCancel
                     : has(mbNo)                          ? mrNo
                     : (Buttons.size() == 1 && has(mbOK)) ? mrOk
                                                          : mrNone;
    // This holds even without a Cancel button: in a Yes/No box Escape gives mrNo, but the close
    // box gives mrCancel.
    r.closeResult = mrCancel;
    return showMessageBox(r);
}

BeepHook setBeepHook(BeepHook hook)
{
    BeepHook old = std::move(beepHook());
    beepHook() = std::move(hook);
    return old;
}

void MessageBeep(unsigned type)
{
    // Only a hook learns the type; the system beep sounds the same for every value.
    if (beepHook())
        beepHook()(type);
    else
        QApplication::beep();
}
