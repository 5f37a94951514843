#include "opendialog.h"

#include <QFileDialog>
#include <QFileInfo>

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
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, m_options.contains(ofHideReadOnly));
    dialog.setSizeGripEnabled(m_options.contains(ofEnableSizing));
    // A filter without "|" is a single entry shown as it stands, which is also its pattern.
    dialog.setNameFilter(m_filter.isEmpty() ? QStringLiteral("*") : m_filter);
    if (!m_fileName.isEmpty()) {
        const QFileInfo last(m_fileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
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
