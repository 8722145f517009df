#pragma once
// The run-time layer in one include: formatting, conversion, dates and the Windows-1252 codec.

#include "platform/rtl/convert.h"
#include "platform/rtl/cp1252.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "platform/rtl/formatsettings.h"
