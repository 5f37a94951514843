// SPDX-License-Identifier: MIT
#pragma once

#include "platform/events.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QEventLoop;
class QScrollArea;
class TFormClient;

// The platform's interfaces for screen readers: forms as windows of their own, combo boxes that
// have a name read by it. Installed once; every window of the platform calls it.
void installAccessibleInterfaces();

// A top-level form. Its controls live on client(), the client area, which scrolls when AutoScroll
// is on and the controls do not fit.
//  - Left/Top/Width/Height are the outer bounds, frame and title bar included (equal to the client
//    size where no window manager draws a frame); Constraints hold the outer size at a minimum.
//  - OnResize after every change of size and once before the first showing.
//  - OnActivate at the form's first activation after it is shown, and from Activate(); a modal
//    showing fires it once, after the form is visible and before the user can act.
//  - ShowModal shows the form application-modal and returns its ModalResult, set by a button with
//    a modal result or by SetModalResult; the close box gives mrCancel. The form is then hidden,
//    not destroyed, and the window that was active before gets the keyboard back without a new
//    OnActivate. At the first showing the focus starts on the first control in tab order, at
//    later ones on the control that had it when the form was last closed.
//  - Focus: a move of the focus between two of its controls, by the user or by the program, runs
//    the exit of the one left and the entry of the one reached (see TFocusHooks); the window
//    losing and regaining activation, or a popup menu opening and closing, is neither.
//  - Enter presses the focused button or else the Default one, Escape the Cancel one; while a
//    button or check box has the focus, a letter alone presses the enabled button whose caption
//    has that accelerator.
//
// The form, the control base (controls.cpp) and the standard controls (stdctrls.cpp) know each
// other on purpose: a control reports its focus changes to its form, which runs the exit and
// entry hooks; a button tells its form its modal result; the form finds its buttons for Enter,
// Escape and the accelerators. Each of these is one window-wide rule that no single control can
// keep; cutting the circle would need a registry of callbacks standing in for these few direct
// calls, so it stays. The headers do not include each other: only the sources do.
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    TFormClient *client() const { return m_client; }

    // Once the stored description has built its controls on client() with their design values:
    // runs each control's Loaded (TLoadHook), now that every parent has its final size.
    void loadDesign();

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetWidth(int w);
    void SetHeight(int h);
    int ClientWidth() const;
    int ClientHeight() const;

    // Designed position and outer size; the form opens there.
    void SetDesignBounds(int left, int top, int width, int height);
    void SetConstraints(int minWidth, int minHeight);
    // A dialog border: fixed client size, a close box, no minimise or maximise box.
    void SetDialogBorder(int clientWidth, int clientHeight);

    bool AutoScroll() const { return m_autoScroll; }
    void SetAutoScroll(bool on);

    // The design values of the stored description (written on client(), see TFormClient), set in
    // any order: the outer bounds (the designed ones, see SetDesignBounds; with a dialog border only
    // the position), the minimum outer size (SetConstraints), a dialog border with its client size
    // (SetDialogBorder), the background colour (see setControlColor).
    QRect formBounds() const { return {Left(), Top(), Width(), Height()}; }
    void setFormBounds(const QRect &bounds);
    QSize formMinSize() const { return m_minOuter; }
    void setFormMinSize(const QSize &size) { SetConstraints(size.width(), size.height()); }
    QSize dialogClientSize() const;
    void setDialogClientSize(const QSize &size) { SetDialogBorder(size.width(), size.height()); }
    QString color() const { return m_color; }
    void setColor(const QString &name);

    void Activate();
    int ShowModal();
    // Every modal showing goes through one replaceable presenter, so that tests can script the
    // answer; without one the form runs its own modal loop (execModal). Returns the previous one.
    using ModalPresenter = std::function<int(TForm &form)>;
    static ModalPresenter setModalPresenter(ModalPresenter presenter);
    int execModal();
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);

    TNotifyEvent OnActivate;
    TNotifyEvent OnResize;

    // Files and folders dropped from a file manager anywhere on the form: OnDropFiles gets their
    // local paths in the order given, through the dispatch point. A drag is taken only when its
    // first entry is an existing file or folder, and not while another window is modal.
    void SetAcceptFiles(bool on);
    TDropFilesEvent OnDropFiles;

    // The focus tracking. Qt gave a control the focus (byProgram false), or the program moved it
    // there (byProgram true: the hooks run nested in the caller, not through the dispatch point).
    void focusArrived(QWidget *control, Qt::FocusReason reason, bool byProgram);
    void setFocusByProgram(QWidget *control);

    // The window manager may have given the window another frame: OnResize again when the outer
    // size is no longer the one the last one saw.
    void outerSizeMayHaveChanged();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QSize frameDelta() const;
    void layOut();
    void syncFrame();
    void updateScrollExtent();
    bool pressButtonFor(QKeyEvent *e);

    QScrollArea *m_scroll = nullptr;
    TFormClient *m_client = nullptr;
    QString m_color;
    bool m_autoScroll = false;
    bool m_activationPending = true;
    bool m_designSizePending = false;
    QSize m_designSize;
    QSize m_minOuter;
    QSize m_lastDelta;
    // The outer size the last OnResize saw.
    QSize m_laidOutSize;
    // Just restored from maximised: the frame the window manager had while maximised, still
    // reported until it has put the normal frame back.
    bool m_leavingMaximised = false;
    QSize m_maximisedDelta;
    int m_modalResult = mrNone;
    QEventLoop *m_modalLoop = nullptr;
    QPointer<QWidget> m_modalFocus;
    QPointer<QWidget> m_focusControl;
    bool m_settingFocus = false;
    QObject *m_fileDrop = nullptr;
};

// A form's client area, the root of its stored description. The form's design values written on
// it are the form's; its font (as a control's, see setDesignFont) and colour are its own, the
// colour the form's as well.
class TFormClient : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString formCaption READ formCaption WRITE setFormCaption)
    Q_PROPERTY(QRect formBounds READ formBounds WRITE setFormBounds)
    Q_PROPERTY(QSize formMinSize READ formMinSize WRITE setFormMinSize)
    Q_PROPERTY(QSize dialogClientSize READ dialogClientSize WRITE setDialogClientSize)
    Q_PROPERTY(bool autoScroll READ autoScroll WRITE setAutoScroll)
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int fontHeight READ fontHeight WRITE setFontHeight)
    Q_PROPERTY(bool fontBold READ fontBold WRITE setFontBold)
public:
    explicit TFormClient(TForm *form) : m_form(form) {}

    QString formCaption() const { return m_form->Caption(); }
    void setFormCaption(const QString &caption) { m_form->SetCaption(caption); }
    QRect formBounds() const { return m_form->formBounds(); }
    void setFormBounds(const QRect &bounds) { m_form->setFormBounds(bounds); }
    QSize formMinSize() const { return m_form->formMinSize(); }
    void setFormMinSize(const QSize &size) { m_form->setFormMinSize(size); }
    QSize dialogClientSize() const { return m_form->dialogClientSize(); }
    void setDialogClientSize(const QSize &size) { m_form->setDialogClientSize(size); }
    bool autoScroll() const { return m_form->AutoScroll(); }
    void setAutoScroll(bool on) { m_form->SetAutoScroll(on); }

    QString color() const { return m_color; }
    void setColor(const QString &name);
    int fontHeight() const { return m_fontHeight; }
    void setFontHeight(int height);
    bool fontBold() const { return m_fontBold; }
    void setFontBold(bool on);

private:
    TForm *m_form;
    QString m_color;
    int m_fontHeight = 0;
    bool m_fontBold = false;
};

// A modal showing of a window, for as long as it lives. The modal window is a dialog of the window
// that was active when it opened, with a close box only: a window manager then keeps it above that
// window and, where it still offers to minimise it, minimises and restores the two together.
// Gives the keyboard back, once the modal window has closed, to that window; where no window
// manager hands the focus out, nobody else would. The returning window fires no OnActivate.
class ActivationReturn
{
public:
    explicit ActivationReturn(QWidget *modal);
    ~ActivationReturn();
    ActivationReturn(const ActivationReturn &) = delete;
    ActivationReturn &operator=(const ActivationReturn &) = delete;

private:
    QPointer<QWidget> m_previous;
};
