/*
 * Hands each message on to CEdit unchanged, filtering no input.
 */
#include "dialogs/ovRegexEdit.h"

BOOL ovRegexEdit::PreTranslateMessage(UIMSG* msg) { return CEdit::PreTranslateMessage(msg); }
