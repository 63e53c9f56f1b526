// Exchanges of the account work: initial setting ("m.MConf") and terminal registration
// ("m.MSetpc").
#include "Crypto.h"
#include "Service.h"

namespace TolvaneService {

void AddAccountExchanges(ExchangeTable&) {}

}  // namespace TolvaneService
