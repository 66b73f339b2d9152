// Secrets of the settings store (the cloud password), kept by the desktop's Secret Service
// rather than in the store file. A secret is found by two attributes: the store's key path and
// the value name. Neither call shows anything to the user (a locked keyring may still make the
// desktop ask for its password). Without a Secret Service both return 0 and nothing is written.
#pragma once

// Non-zero when clearText is now stored under keyPath and valueName.
int CryptAndStoreStringToReg(const wchar_t* keyPath, const wchar_t* valueName, const wchar_t* clearText);

// Non-zero when a secret was found and fits, with its NUL, into buffer (length in characters);
// a secret that does not fit is not handed back cut short.
int DeCryptAndRetrieveStringFromReg(const wchar_t* keyPath, const wchar_t* valueName, wchar_t* buffer,
                                    int length);
