#include "transfer/cloud_transfer.h"
