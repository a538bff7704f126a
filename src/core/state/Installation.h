#pragma once
// The program folder and what a fresh installation holds.
#include <QString>
#include <QStringList>

namespace orv {

// The install/ sources (layouts, help, demo texts): beside the program, else in the source tree;
// "" when neither exists.
QString InstallSourceFolder();
// The per-user data folder used when the current directory holds no lib: ~/.local/share/orvane.
QString UserDataFolder();

// The user and settings files of folder's lib that are damaged or unreadable, each "name：why".
QStringList DamagedStartFiles(const QString &folder);

// Makes the program folder the current directory: the current directory when its lib holds
// the program's record files, else the per-user data folder, which gets a fresh installation on first start. Every
// installation's settings record gets its row 1. False (with the message to show) when that failed, or when
// the folder's user or settings file is damaged (the reason names folder and files).
bool PrepareProgramFolder(QString *error = nullptr);

// Fills folder with a fresh installation: lib with every record file (units of measure, the
// first user "admin" with every right and an empty password), the layouts, the demonstration
// data in lib\lib, backup, help and orlib.ini. The lib folder appears whole or not at all;
// folders are made 0700 and files 0600 (the user file holds password hashes).
bool CreateInstallation(const QString &folder, const QString &installSource, QString *error = nullptr);

// Appends row 1 to the settings record of a lib folder (native path) when it has none.
bool EnsureSettingsRow(const QString &libFolder);

// Appends the rows of a UTF-8 tab-separated text to a record file (native paths). The first
// line names the fields; "\t", "\n", "\r" and "\\" in a cell stand for themselves. Clear-text
// passwords of 用户权限 are stored in protected form.
bool LoadRecordText(const QString &tsvPath, const QString &recordFile, QString *error = nullptr);

} // namespace orv
