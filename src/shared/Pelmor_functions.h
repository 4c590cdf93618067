#pragma once
// The shared routines of both programs in one include: date-time values, screen formats and
// rounding, conversions, date entry, dialogs and environment queries.
#include "Pelmor_conversions.h"
#include "Pelmor_datetime.h"
#include "Pelmor_dialogs.h"
#include "Pelmor_errors.h"
#include "Pelmor_dateentry.h"
#include "Pelmor_environment.h"
#include "Pelmor_screenformat.h"
