// The shared table services: value converters, class-name rules, workbook
// writers and Russian name forms. The module is split by concern into the
// headers included here.
#pragma once

#include "support/support_functions_convert.h"
#include "support/support_functions_copy.h"
#include "support/support_functions_failure.h"
#include "support/support_functions_names.h"
#include "support/support_functions_pers_data.h"
#include "support/support_functions_write.h"
