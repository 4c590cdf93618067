#pragma once
// The certificate side's utilities in one include: the enumeration texts, the validation rules,
// the names of Ledgrin's files, the data.xml store, the command line and the version text.
#include "certenums.h"
#include "certfiles.h"
#include "certstore.h"
#include "certvalidation.h"
#include "commandline.h"
