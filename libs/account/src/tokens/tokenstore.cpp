// SPDX-License-Identifier: MIT
#include <ZentAccount/tokenstore.h>

#include <ZentAccount/keychaintokenstore.h>

namespace ZentAccount {

TokenStore::~TokenStore() = default;

std::unique_ptr<TokenStore> TokenStore::create(const QString &name)
{
    // Every store this factory returns is a KeychainTokenStore; the name is passed on unchanged.
    return std::make_unique<KeychainTokenStore>(name);
}

} // namespace ZentAccount
