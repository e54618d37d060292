#pragma once

#include "machines/RegisterError.h"

#include <QString>
#include <QVariant>

/// Copies a whole machine register from one location to another: a file or
/// a server URL on either side. Every row of the four tables goes with its
/// keys and its values as stored (an old "DIRREDE" stays "DIRREDE"; parameter
/// rows of deleted machines go too), and the target goes on numbering keys
/// above every key the source ever gave. The target is written in one
/// transaction: a row that cannot be copied fails the whole copy and leaves
/// the target as it was.
namespace RegisterCopy {

struct Counts
{
    int machines = 0;
    int pathRows = 0;
    int ftpRows = 0;
    int serialRows = 0;
};

/// What went wrong, for the caller to word.
struct Problem
{
    enum class Kind {
        None,
        SameRegister, ///< source and target are one register
        Source, ///< the source cannot be opened or is no register (error)
        Target, ///< the target cannot be opened or made, or is another database (error)
        TargetNotEmpty, ///< the target holds machines or parameter rows and no replace was asked (targetRows)
        Row, ///< a row that cannot be written to the target: table, keyColumn, key, column, value, detail
        Write, ///< reading or writing failed otherwise (error)
    };
    Kind kind = Kind::None;
    RegisterError error;
    int targetRows = 0;
    QString table;
    QString keyColumn;
    QVariant key;
    QString column; ///< empty when the row failed as a whole
    QVariant value;
    QString detail; ///< why, in the database layer's words or the copy's
};

/// Copies \a source to \a target. A missing target file is created, an empty
/// server database given the register's tables. A target that holds rows is
/// refused unless \a replace, which removes them in the same transaction.
bool copy(const QString &source, const QString &target, bool replace, Counts &counts, Problem &problem);

} // namespace RegisterCopy
