#pragma once
// The record files of an installation: names and field lists, created from this table.
#include "platform/store/RecordStore.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace orv {

struct RecordFileSchema {
    QString name;                // file name without ".edb"
    QVector<FieldDef> fields;
    QVector<int> keys = {};      // columns looked up by key in the file itself: indexed in it
};

// The twenty shared files in binding order (provider 1 to 20).
const QVector<RecordFileSchema> &SharedFileSchemas();
// 临时库 and the three summary templates (always in the local lib folder).
const QVector<RecordFileSchema> &LocalFileSchemas();
const RecordFileSchema *FindSchema(const QString &name);

// Creates every missing record file of the schema in a lib folder (native path).
// withLocalFiles adds the scratch file and the templates. Returns false if one failed.
bool CreateRecordFiles(const QString &libFolder, bool withLocalFiles, QString *error = nullptr);

} // namespace orv
