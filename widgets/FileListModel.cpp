/*
 * A proxy over a QFileSystemModel that changes how files are shown and reports renames. data
 * replaces the type column's display text for files that pass the CNC program check. Each check
 * result is cached by path together with the file's size and modification time, so the file is
 * read again only when one of these changes. setData reports a failed in-place rename through
 * renameFailed.
 */
#include "widgets/FileListModel.h"

#include "base/CncFileType.h"
#include "i18n/Catalogue.h"

#include <QFileSystemModel>

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    // Only the display text of the type column changes; every other role and column passes
    // straight through.
    if (index.column() == kTypeColumn && role == Qt::DisplayRole && isCncProgram(index)) {
        return T(u"Msg.Main.CncProgramType");
    }
    return QIdentityProxyModel::data(index, role);
}

bool FileListModel::isCncProgram(const QModelIndex &index) const
{
    // The source model must be a QFileSystemModel, since it is cast without a check.
    auto *files = static_cast<QFileSystemModel *>(sourceModel());
    const QModelIndex source = mapToSource(index);
    // Folders, and names that do not look like a program, return false before any file is read.
    if (files->isDir(source) || !CncFileType::namedLikeProgram(files->fileName(source))) {
        return false;
    }
    const QString path = files->filePath(source);
    const qint64 size = files->size(source);
    const QDateTime modified = files->lastModified(source);
    // A cached verdict is used only while the size and time still match; a changed file is checked
    // again.
    if (const auto known = m_verdicts.constFind(path);
        known != m_verdicts.cend() && known->size == size && known->modified == modified) {
        return known->program;
    }
    // A long stay in one large folder tree must not grow without end.
    if (m_verdicts.size() >= 10000) {
        m_verdicts.clear();
    }
    const bool program = CncFileType::isProgramFile(path);
    m_verdicts.insert(path, {size, modified, program});
    return program;
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    auto *files = static_cast<QFileSystemModel *>(sourceModel());
    // The path is read before the rename, because a successful rename changes the index's path and
    // the reporter must get the old one.
    const QString path = files->filePath(mapToSource(index));
    const bool renamed = QIdentityProxyModel::setData(index, value, role);
    // Only failed edits of the name column are reported, and only when a reporter is set.
    if (!renamed && role == Qt::EditRole && index.column() == 0 && renameFailed) {
        renameFailed(path, value.toString());
    }
    return renamed;
}
