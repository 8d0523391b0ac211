#pragma once
// The INI reader shared by every text file of the data folder, and file access.
#include <cstdio>

// Handler result: 1 accepted, 0 error line (reading goes on), -1 error line and stop.
using IniHandler = int (*)(void *user, const char *section, const char *key, const char *value);

// 0 when every line was accepted, else the number of the first error line; -1 if the file
// cannot be opened.
int ini_parse(const char *filename, IniHandler handler, void *user);
int ini_parse_file(FILE *file, IniHandler handler, void *user);
// ini_parse with translation off, so that handlers compare against untranslated names.
int CONFIG_IniParse(const char *filename, IniHandler handler, void *user);

// The file checker's view into the readers: with a report function set, every line that a
// reader ignores, or takes with a changed value, is handed to it with the reason. The firmware
// sets none and reads exactly the same either way. `line` counts physical lines from 1.
using IniReportFn = void (*)(const char *file, int line, const char *message);
void CONFIG_SetReport(IniReportFn report);
int CONFIG_Reporting();  // 1 while a report function is set
// Reports the line being read (the firmware's own format rules); nothing without a function.
void CONFIG_Report(const char *format, ...);
// The line being read, and a report about an earlier line of a file once it has been read.
int CONFIG_ReportLine();
void CONFIG_ReportAt(const char *file, int line, const char *format, ...);

int FS_Mount();  // enters the data folder "filesystem/qaro10"; 0 if it cannot
int FS_OpenDir(const char *path);
int FS_ReadDir(char *name);  // name buffer of at least 13 bytes; 0 at the end
void FS_CloseDir();
int fexists(const char *path);
void fempty(FILE *file);  // same length, all bytes 0, positioned at the start
// Writes `path` whole or not at all: `write` fills `temp` beside it, which is synced and renamed
// over `path`, so a crash or a full disk leaves the old file as it was. 0 on failure.
int FS_ReplaceFile(const char *path, const char *temp, void (*write)(FILE *file));
