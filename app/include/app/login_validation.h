// Checks of what the user typed into the login window, before anything is sent. Each check
// takes the UTF-8 text of a field; the error checks return the translation key of the message
// to show, or null when the input may be sent.
#pragma once

#include <string>

// Letters, digits and "._%+-" before one "@", then letters, digits, dots and hyphens with a
// last dot followed by two or more letters.
bool isValidLoginEmail(const std::string& email);
// At least six bytes.
bool isValidLoginPassword(const std::string& password);
// At least four bytes, ASCII letters and digits only.
bool isValidAccountId(const std::string& accountId);

const wchar_t* emailLoginInputError(const std::string& email, const std::string& password);
const wchar_t* accountLoginInputError(const std::string& accountId, const std::string& password);
