#pragma once
// The archiver command lines of 圧縮 and 解凍, carried out by libarchive.
//
//   Zip    -r [switches] "archive" ["base folder"] "names"   pack a zip
//   Unlha  a [switches] "archive" ["base folder"] "names"    (lzh: cannot be written)
//   Cab    -a -r [switches] "archive" "folder/" *.*          (cab: cannot be written)
//   UnZip  -X [switches] "archive" destination               unpack
//   Unlha  X …, Cab -X …, Unrar X …, UnGCA e …               unpack
//
// "names" may hold wildcards, or be "@file" naming a list file of quoted
// names, one a line; names are taken from the base folder (the current
// folder without one), folders with everything below them. Switches are
// accepted and have no effect. Unpacking never writes outside the
// destination (no absolute paths, no "..", no writing through links).
// Entry names of old archives are read as code page 932 unless the archive
// marks them as UTF-8.

#include <QString>

namespace lumi::archiver {

// Returns 0 on success; otherwise non-zero with `reason` describing why.
int Run(const QString& library, const QString& commandLine, QString& reason);

} // namespace lumi::archiver
