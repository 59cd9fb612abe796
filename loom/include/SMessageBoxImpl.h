// Message boxes: a dialog built from the template the application takes from its system
// resources, with the system's message box where there is no template (or the template
// cannot show the box).
#pragma once

#include "SHostDialog.h"
#include "SXml.h"

namespace LOOM {

class SMessageBoxImpl : public SHostDialog {
public:
    SMessageBoxImpl();
    ~SMessageBoxImpl() override = default;

    // Accepts only a "LOOM" element with non-empty "frameSize" and "minSize"; keeps a copy.
    static BOOL SetMsgTemplate(pugi::xml_node element);
    static BOOL HasMsgTemplate();

    // The id of the chosen button.
    INT_PTR MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

    BOOL HandleEvent(EventArgs* args) override;
    virtual void OnSetIcon(UINT type);
    // The label of a button; empty for the template's own label.
    virtual TStringT<wchar_t> OnGetButtonText(int buttonId);

protected:
    BOOL ProcessDialogMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // The button the type names with MB_DEFBUTTONn (the first when it names none of the row's).
    int DefaultButtonId() const override;
    // FALSE when the template lacks a window the box needs.
    BOOL OnInitDialog();
    // MB_RTLREADING, or an owner laid out right to left.
    BOOL ReadsRightToLeft() const;
    BOOL SetUpButtons(int rowIndex, pugi::xml_node templateRoot);
    void FitToText(const RECT& frame, SIZE minSize);
    // The text window's size when its text wraps at `width` pixels.
    static SIZE MeasureTextAt(SWindow* text, int width);
    // Ctrl+C, as the system's box answers it: the caption and the text, between rules, as text
    // on the clipboard. FALSE when the clipboard cannot take it.
    BOOL CopyToClipboard();

    BOOL boxMsgHandled_ = FALSE;

private:
    static SXmlDoc& TemplateDoc();
    static TStringT<wchar_t> boxText_;
    static TStringT<wchar_t> boxCaption_;
    static BOOL boxHasCaption_;
    static UINT boxType_;
};

// Shows a message box over the owner and returns the id of the chosen button.
INT_PTR ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

}  // namespace LOOM
