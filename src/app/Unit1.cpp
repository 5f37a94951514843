// SPDX-License-Identifier: MIT
#include "app/Unit1.h"

#include "app/Unit2.h"
#include "app/Unit3.h"
#include "platform/application.h"
#include "core/sysutils.h"
#include "platform/dialogs.h"
#include "platform/longrun.h"

TMainForm *MainForm = nullptr;

QString SelectedFile;
QString SelectedExt;
QString SourceDir;
QString DestDir;
bool CopyMode = false;

// The pictures live in this static library; a library's resources must be registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(quorvantel);
}

TMainForm::TMainForm()
{
    initResources();
    setupUi(client());
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetOptions({TOpenDialog::ofHideReadOnly, TOpenDialog::ofPathMustExist,
                             TOpenDialog::ofFileMustExist, TOpenDialog::ofEnableSizing});
    OpenDialog1->SetFilterIndex(0);
    SetAcceptFiles(true);
    loadDesign();
    bindEvents();
}

void TMainForm::bindEvents()
{
    using namespace std::placeholders;
    OnActivate = [this](QObject *s) { FormActivate(s); };
    OnResize = [this](QObject *s) { FormResize(s); };
    Edit1->OnChange = [this](QObject *s) { Edit1Change(s); };
    Edit1->OnClick = [this](QObject *s) { Edit1Click(s); };
    Button2->OnClick = [this](QObject *s) { Button2Click(s); };
    Button1->OnClick = [this](QObject *s) { Button1Click(s); };
    FileListBox1->OnClick = [this](QObject *s) { FileListBox1Click(s); };
    Select1->OnClick = [this](QObject *s) { Select1Click(s); };
    Select_all->OnClick = [this](QObject *s) { Select1Click(s); };
    Save_ren->OnClick = [this](QObject *s) { Save_new_FClick(s); };
    Save_new_F->OnClick = [this](QObject *s) { Save_new_FClick(s); };
    Button3->OnClick = [this](QObject *s) { Button3Click(s); };
    BitBtn1->OnKeyDown = [this](QObject *s, int &k, Qt::KeyboardModifiers m) { BitBtn1KeyDown(s, k, m); };
    BitBtn1->OnKeyUp = [this](QObject *s, int &k, Qt::KeyboardModifiers m) { BitBtn1KeyUp(s, k, m); };
    BitBtn1->OnMouseDown = std::bind(&TMainForm::BitBtn1MouseDown, this, _1, _2, _3, _4, _5);
    BitBtn1->OnMouseUp = std::bind(&TMainForm::BitBtn1MouseUp, this, _1, _2, _3, _4, _5);
    FileListBox2->OnClick = [this](QObject *s) { FileListBox2Click(s); };
    BitBtn2->OnClick = [this](QObject *s) { BitBtn2Click(s); };
    InitIndex->OnExit = [this](QObject *s) { InitIndexExit(s); };
    InitIndex->OnKeyPress = [this](QObject *s, QChar &k) { InitIndexKeyPress(s, k); };
    OnDropFiles = [this](QObject *s, const QStringList &files) { FormDropFiles(s, files); };
}

// W and H are the window's outer size (frame and title bar included), and each "/" truncates on
// its own: the numbers below are the layout's, to be checked against it line by line. What is not
// set here keeps its design value at every size.
void TMainForm::FormResize(QObject *)
{
    const int W = Width();
    const int H = Height();
    // The two command buttons: a quarter of the width less 30 each, Select File at the left edge,
    // Apply Changes 10 short of the right edge.
    Button1->SetTop(0);
    Button1->SetLeft(2);
    Button1->SetWidth(W / 4 - 30);
    Button2->SetTop(0);
    Button2->SetWidth(W / 4 - 30);
    Button2->SetLeft(W - Button2->Width() - 10);
    // The name field: half the width less 40, centred on the middle of the outer width.
    Edit1->SetTop(0);
    Edit1->SetWidth(W / 2 - 40);
    Edit1->SetLeft(W / 2 - Edit1->Width() / 2);
    // The two lists share the width alike (a quarter, plus a quarter of what exceeds the minimum
    // width 610, plus 20) and grow with the height; the destination list starts 20 after the source
    // list's width.
    FileListBox1->SetWidth(W / 4 + (W - 610) / 4 + 20);
    FileListBox1->SetHeight(H - 155);
    FileListBox2->SetLeft(FileListBox1->Width() + 20);
    FileListBox2->SetWidth(W / 4 + (W - 610) / 4 + 20);
    FileListBox2->SetHeight(H - 115);
    // Anchored to the right edge: both option groups and the status label 234 from it, the status
    // label 55 from the bottom, the help button 56 from the right (so its 41 end 15 short).
    GroupBox1->SetLeft(W - 234);
    GroupBox2->SetLeft(W - 234);
    Label2->SetLeft(W - 234);
    Label2->SetTop(H - 55);
    // The destination list's caption and the help panel follow the destination list's left edge.
    Label4->SetLeft(FileListBox2->Left());
    BitBtn1->SetLeft(W - 56);
    Memo1->SetLeft(FileListBox1->Width() + 20);
    // The initial-index group hangs under Apply Changes, 57 narrower; the field (33 wide) ends at
    // the group's right edge.
    GroupBox3->SetLeft(Button2->Left());
    GroupBox3->SetWidth(Button2->Width() - 57);
    InitIndex->SetLeft(GroupBox3->Width() - 33);
    // The expel button: 20 narrower than the source list, 65 from the bottom.
    BitBtn2->SetWidth(FileListBox1->Width() - 20);
    BitBtn2->SetTop(H - 65);
}

// ---- Selection state and start state --------------------------------------------------------

void TMainForm::FormActivate(QObject *)
{
    OpenDialog1->SetFilter(QStringLiteral("*.*"));
    DisableSaveOptions();
    Label4->SetVisible(false);
    FileListBox2->SetVisible(false);
    CopyMode = false;
    Save_ren->SetChecked(true);
    Save_new_F->SetChecked(false);
}

// ---- Commands -------------------------------------------------------------------------------

void TMainForm::Button1Click(QObject *)
{
    if (OpenDialog1->Execute()) {
        Activate();
        SelectedFile = OpenDialog1->FileName();
        SourceDir = ExtractFileDir(SelectedFile);
        DestDir = SourceDir;
        Edit2->SetText(QStringLiteral("Source  ") + displayName(SourceDir));
        SelectedExt = ExtractFileExt(SelectedFile);
        FileListBox1->ApplyFilePath(SourceDir);
        RefreshFileList(SourceDir, 0);
        // The three cases as the window knows them, two of them alike.
        if (FileListBox1->Items().Count() < 1)
            DisableSaveOptions(); // NOLINT(bugprone-branch-clone)
        else if (!Edit1->Text().isEmpty())
            EnableSaveOptions();
        else
            DisableSaveOptions();
        Edit1->SetFocus();
        Label2->SetCaption(QStringLiteral("You are about to rename Files"));
    }
    FileListBox1->Update();
    WriteStatusLine();
}

// A file dropped on the window is Select File with that file picked (of several, the first); a
// dropped folder is where the open dialog opens.
void TMainForm::FormDropFiles(QObject *Sender, const QStringList &Files)
{
    OpenDialog1->SetDropped(Files.first());
    Button1Click(Sender);
}

void TMainForm::Button2Click(QObject *)
{
    // The run and the re-reads after it keep the window painted and take no input.
    LongRun busy;
    if (Save_ren->Checked()) {
        RenameFiles(SelectedFile);
        RefreshFileList(SourceDir, 0);
        FileListBox1->Update();
    } else {
        CopyAndRenameFiles(SelectedFile, DestDir);
        RefreshFileList(SourceDir, 0);
        RefreshFileList(DestDir, 1);
        FileListBox1->Update();
        FileListBox2->Update();
    }
}

// ---- File lists and expel -------------------------------------------------------------------

void TMainForm::FileListBox1Click(QObject *)
{
    Edit2->SetText(QStringLiteral("Source  ") + displayName(SourceDir));
}

void TMainForm::FileListBox2Click(QObject *)
{
    Edit2->SetText(QStringLiteral("Destination  ") + displayName(DestDir));
}

void TMainForm::BitBtn2Click(QObject *)
{
    FileListBox1->DeleteSelected();
    if (FileListBox1->Items().Count() < 1)
        DisableSaveOptions();
    WriteStatusLine();
}

// ---- Option check boxes and destination -----------------------------------------------------

// The pair's two boxes share this handler. Setting the other box's Checked runs this handler
// again at once, nested inside this call, for the other box (two levels deep at most, since
// the nested call finds its partner already in the state it would set); so one click refreshes
// the list twice, first in the nested call.
void TMainForm::Select1Click(QObject *Sender)
{
    auto *box = static_cast<TCheckBox *>(Sender);
    if (box->Checked()) {
        if (box == Select1)
            Select_all->SetChecked(false);
        else
            Select1->SetChecked(false);
    }
    if (!box->Checked()) {
        if (box == Select1)
            Select_all->SetChecked(true);
        else
            Select1->SetChecked(true);
    }
    RefreshFileList(SourceDir, 0);
    FileListBox1->Update();
}

// Shared by the save-mode pair and nested as Select1Click is: setting the partner's Checked runs
// this handler for the partner inside this call.
void TMainForm::Save_new_FClick(QObject *Sender)
{
    auto *box = static_cast<TCheckBox *>(Sender);
    if (box->Checked()) {
        if (box == Save_new_F) {
            Save_ren->SetChecked(false);
            Button3->SetEnabled(true);
            Edit2->SetText(QStringLiteral("Destination  ") + displayName(DestDir));
            CopyMode = true;
            Label4->SetVisible(true);
            FileListBox2->SetVisible(true);
        } else {
            Save_new_F->SetChecked(false);
        }
    }
    if (!box->Checked()) {
        if (box == Save_new_F) {
            Save_ren->SetChecked(true);
            Button3->SetEnabled(false);
            CopyMode = false;
            Label4->SetVisible(false);
            FileListBox2->SetVisible(false);
            Edit2->SetText(QStringLiteral("Source:  ") + displayName(SourceDir));
        } else {
            Save_new_F->SetChecked(true);
        }
    }
    RefreshFileList(DestDir, 1);
    FileListBox2->Update();
}

void TMainForm::Button3Click(QObject *)
{
    if (DirDialog->ShowModal() == mrOk) {
        DestDir = DirDialog->DirectoryListBox1->Directory();
        Edit2->SetText(QStringLiteral("Destination  ") + displayName(DestDir));
        FileListBox2->ApplyFilePath(DestDir);
    }
}

// ---- Name field and initial-index field -----------------------------------------------------

void TMainForm::Edit1Click(QObject *)
{
    if (Edit1->Text() == QLatin1String("Type New Name"))
        Edit1->SetText(QString());
}

void TMainForm::Edit1Change(QObject *)
{
    if (FileListBox1->Items().Count() >= 1 && !Edit1->Text().isEmpty())
        EnableSaveOptions();
    else
        DisableSaveOptions();
}

void TMainForm::InitIndexKeyPress(QObject *, QChar &Key)
{
    // As a signed byte: characters above 127 count as negative, below '0'.
    const int code = Key.unicode() > 127 ? -1 : Key.unicode();
    if ((code < '0' || code > '9') && code != 8) {
        Key = QChar();
        MessageBeep(0xFFFF);
    }
}

void TMainForm::InitIndexExit(QObject *)
{
    if (StrToIntDef(InitIndex->Text(), 0) == 0)
        InitIndex->SetText(QStringLiteral("001"));
}

// ---- Help overlay ---------------------------------------------------------------------------

// While the help button is held the help text takes the destination list's place.
static void showHelp()
{
    MainForm->Memo1->SetVisible(true);
    MainForm->FileListBox2->SetVisible(false);
}

static void hideHelp()
{
    MainForm->Memo1->SetVisible(false);
    MainForm->FileListBox2->SetVisible(CopyMode);
}

void TMainForm::BitBtn1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    showHelp();
}

void TMainForm::BitBtn1KeyDown(QObject *, int &, Qt::KeyboardModifiers)
{
    showHelp();
}

void TMainForm::BitBtn1MouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    hideHelp();
}

void TMainForm::BitBtn1KeyUp(QObject *, int &, Qt::KeyboardModifiers)
{
    hideHelp();
}
