// SPDX-License-Identifier: Apache-2.0
#pragma once
// ICU's data from the resources: the data package named after the ICU the
// program links (U_ICUDATA_NAME ".dat", for example icudt72l.dat) is read
// through the resource opener and handed to ICU as its common data, before
// the first ICU call that needs data. ICU then never reads data files of
// its own from the disk or from a directory named by the environment.

namespace Resources {

// The resource name of the data package.
const char* unicode_data_name();

// Installs the package once per process; later calls answer the first
// result. False when the resource is missing, is not between 24 bytes and
// 2 GiB - 1, cannot be read, is an archive entry whose CRC-32 does not
// match (checked also when the entry is mapped in place) or is not a sound
// ICU package (see UnicodePackage.h): ICU then uses the data that comes
// with the system's ICU library.
bool install_unicode_data();

}  // namespace Resources
