#include "wirerecords.h"

// The width check of every wire record, made once in the library's build: a field list that does
// not add up to the record's declared size stops the build with the record's name.
#define BIDMOOR_WIRE_WIDTH_CHECK(T)                                                                 \
    static_assert(fieldsWidth<T>() == T::Size, #T ": its fields do not add up to its Size");
BIDMOOR_WIRE_RECORDS(BIDMOOR_WIRE_WIDTH_CHECK)
#undef BIDMOOR_WIRE_WIDTH_CHECK
