#pragma once
// The kinds of the till's message and input dialogs and their results, numbered from 0 in this order.
namespace kivo {

// Button set of the message dialog.
enum TKIVOPosDialogType { pdOK, pdOKCancel, pdYesNo, pdContinue, pdYesNoCancel, pdPayMode, pdSigFail };
// Headline and picture of the message dialog.
enum TKIVOPosDialogErrorTyp { peInfo, peWarning, peQuestion, peError, peContinue };
// The button that closed the message dialog.
enum TKIVOPosDialogResult { prBtnCancel, prBtnOk, prBtnOption };
// What the input dialog asks for.
enum TKIVOPosInputDialogTyp { piAmount, piReadAmount, piCaption, piPrice, piDiscount, piProject };

} // namespace kivo
