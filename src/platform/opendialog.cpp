#include "opendialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {
TOpenDialog::Presenter &presenter()
{
    static TOpenDialog::Presenter p;
    return p;
}
} // namespace

TOpenDialog::TOpenDialog(QObject *owner) : QObject(owner) {}

TOpenDialog::Presenter TOpenDialog::setPresenter(Presenter p)
{
    Presenter old = std::move(presenter());
    presenter() = std::move(p);
    return old;
}

QString TOpenDialog::execReal() const
{
    // The dialog starts from the last chosen file, or from its folder when the file is gone. The
    // folder goes to the constructor: a setDirectory() before exec() leaves the dialog taking a
    // typed file name for its folder.
    const QFileInfo last(m_fileName);
    const bool lastExists = !m_fileName.isEmpty() && last.exists();
    QFileDialog dialog(nullptr, QString(), m_fileName.isEmpty() || lastExists ? QString() : last.absolutePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, m_options.contains(ofHideReadOnly));
    dialog.setSizeGripEnabled(m_options.contains(ofEnableSizing));
    // A filter without "|" is a single entry shown as it stands, which is also its pattern.
    dialog.setNameFilter(m_filter.isEmpty() ? QStringLiteral("*") : m_filter);
    if (lastExists)
        dialog.selectFile(m_fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool TOpenDialog::Execute()
{
    const QString chosen = presenter() ? presenter()(*this) : execReal();
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen;
    return true;
}
