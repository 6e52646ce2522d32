#pragma once

#include "base/result.h"

// The framework's names for the shared result type, so that its code and its users spell it as before.
namespace fw {

using quellary::base::Error;
using quellary::base::make_error;
using quellary::base::Result;
using quellary::base::Status;

}  // namespace fw
