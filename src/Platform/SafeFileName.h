// Keeping file names built from operator input inside their folder, and renaming without replacing.
#pragma once

#include <QString>

// The longest file name the file systems we record to accept, in bytes of UTF-8.
inline constexpr int kMaxFileNameBytes = 255;

// A name that stays one plain entry of its folder: "/" becomes "-", NUL and other control characters
// become "_", leading dots become "_" (no hidden files, no "." or ".."), an empty name becomes "_", and
// the result is cut on a character boundary to at most maxBytes bytes of UTF-8. maxBytes is for the
// whole name, so callers that add an extension or a suffix afterwards pass what is left for the base.
QString safeFileName(const QString& name, int maxBytes = kMaxFileNameBytes);

// text cut to at most maxBytes bytes of UTF-8, never inside a character (or a surrogate pair).
QString cutToUtf8Bytes(const QString& text, int maxBytes);

// Why a rename did not happen.
enum class RenameResult { Renamed, TargetExists, Failed };

// Renames from to to without ever replacing an existing file (renameat2 with RENAME_NOREPLACE). Both
// paths should lie in the same folder: a rename never copies, so a file still being written keeps its
// open handle. Any thread.
RenameResult renameNoReplace(const QString& from, const QString& to);
