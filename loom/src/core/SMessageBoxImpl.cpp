#include "SMessageBoxImpl.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "SApplication.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "STranslatedText.h"
#include "control/SIconWnd.h"
#include "control/STabCtrl.h"

namespace LOOM {

namespace {

struct ButtonRow {
    int count;
    int ids[3];
    const wchar_t* names[3];
};

// By the low four bits of the type, MB_OK to MB_RETRYCANCEL.
const ButtonRow kButtonRows[] = {
    {1, {IDOK}, {L"ok"}},
    {2, {IDOK, IDCANCEL}, {L"ok", L"cancel"}},
    {3, {IDABORT, IDRETRY, IDIGNORE}, {L"abort", L"retry", L"ignore"}},
    {3, {IDYES, IDNO, IDCANCEL}, {L"yes", L"no", L"cancel"}},
    {2, {IDYES, IDNO}, {L"yes", L"no"}},
    {2, {IDRETRY, IDCANCEL}, {L"retry", L"cancel"}},
};
constexpr UINT kButtonRowCount = sizeof(kButtonRows) / sizeof(kButtonRows[0]);
const wchar_t* const kButtonPositions[3] = {L"button1st", L"button2nd", L"button3rd"};

// The page of a tab control by index; the page is shown and its siblings hidden.
SWindow* SelectPage(SWindow* tabs, int index) {
    SWindow* chosen = nullptr;
    int i = 0;
    for (SWindow* page = tabs->GetRelative(GSW_FIRSTCHILD); page; page = page->GetRelative(GSW_NEXTSIBLING), ++i) {
        if (i == index) chosen = page;
        page->SetVisible(i == index, FALSE);
    }
    return chosen;
}

// Every text of the tree reads right to left and keeps to the right, where it kept to the left.
void ReadRightToLeft(SWindow* window) {
    for (SWindow* child = window->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        UINT format = child->GetStyle().GetTextFormat() | DT_RTLREADING;
        if (!(format & (DT_CENTER | DT_RIGHT))) format |= DT_RIGHT;
        else if (format & DT_RIGHT) format &= ~static_cast<UINT>(DT_RIGHT);
        TStringT<wchar_t> mode;
        child->ApplyAttribute(L"textMode", mode.Format(L"%u", format), TRUE);
        ReadRightToLeft(child);
    }
}

// Every window of the tree turned around within its parent, parents first: a window placed by
// its parent's layout is placed again when the parent moves, so its children follow it.
void MirrorPositions(SWindow* window) {
    const RECT parent = window->GetWindowRect();
    for (SWindow* child = window->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        const RECT r = child->GetWindowRect();
        const RECT mirrored{parent.left + parent.right - r.right, r.top, parent.left + parent.right - r.left, r.bottom};
        if (r.right > r.left && !EqualRect(&r, &mirrored)) child->Move(&mirrored);
        MirrorPositions(child);
    }
}

}  // namespace

TStringT<wchar_t> SMessageBoxImpl::boxText_;
TStringT<wchar_t> SMessageBoxImpl::boxCaption_;
BOOL SMessageBoxImpl::boxHasCaption_ = FALSE;
UINT SMessageBoxImpl::boxType_ = 0;

SMessageBoxImpl::SMessageBoxImpl() : SHostDialog(nullptr) {}

SXmlDoc& SMessageBoxImpl::TemplateDoc() {
    static SXmlDoc doc;
    return doc;
}

BOOL SMessageBoxImpl::SetMsgTemplate(pugi::xml_node element) {
    if (!element || XmlName(element) != L"LOOM") return FALSE;
    if (XmlValue(XmlAttribute(element, L"frameSize")).IsEmpty() || XmlValue(XmlAttribute(element, L"minSize")).IsEmpty()) {
        return FALSE;
    }
    SXmlDoc& doc = TemplateDoc();
    ForgetXmlUserData(doc);
    doc.reset();
    doc.append_copy(element);
    return TRUE;
}

BOOL SMessageBoxImpl::HasMsgTemplate() { return XmlChild(TemplateDoc(), L"LOOM") ? TRUE : FALSE; }

INT_PTR SMessageBoxImpl::MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    // Types beyond the template's button table are the system's to show.
    if (!HasMsgTemplate() || (type & MB_TYPEMASK) >= kButtonRowCount) return ::MessageBoxW(owner, text, caption, type);
    boxText_ = text ? text : L"";
    boxHasCaption_ = caption != nullptr;
    boxCaption_ = caption ? caption : L"";
    boxType_ = type;
    return DoModal(owner);
}

BOOL SMessageBoxImpl::HandleEvent(EventArgs* args) {
    if (args && args->GetID() == EventCmd::EventID && args->idFrom_ >= IDOK && args->idFrom_ <= IDNO) {
        EndDialog(args->idFrom_);
        return TRUE;
    }
    return SHostDialog::HandleEvent(args);
}

TStringT<wchar_t> SMessageBoxImpl::OnGetButtonText(int) { return TStringT<wchar_t>(); }

int SMessageBoxImpl::DefaultButtonId() const {
    // A Yes/No box has no button of id 1, so Enter must name the box's own default button.
    const UINT rowIndex = boxType_ & MB_TYPEMASK;
    if (rowIndex >= kButtonRowCount) return IDOK;
    const ButtonRow& row = kButtonRows[rowIndex];
    const int position = static_cast<int>((boxType_ & MB_DEFMASK) >> 8);
    return row.ids[position < row.count ? position : 0];
}

void SMessageBoxImpl::OnSetIcon(UINT type) {
    SWindow* icon = FindChildByName(L"msgicon", -1);
    if (!icon) return;
    const UINT kind = type & MB_ICONMASK;
    const BOOL hasIcon = kind == MB_ICONHAND || kind == MB_ICONQUESTION || kind == MB_ICONEXCLAMATION || kind == MB_ICONASTERISK;
    if (auto* iconWnd = ObjectCast<SIconWnd>(icon); iconWnd && hasIcon) {
        // MB_ICONHAND 0x10 ... MB_ICONASTERISK 0x40 name IDI_HAND 32513 ... IDI_ASTERISK 32516.
        iconWnd->SetIcon(::LoadIconW(nullptr, MAKEINTRESOURCEW(32512 + (kind >> 4))));
    }
    icon->SetVisible(hasIcon, TRUE);
}

BOOL SMessageBoxImpl::CopyToClipboard() {
    SWindow* title = FindChildByName(L"msgtitle", -1);
    SWindow* text = FindChildByName(L"msgtext", -1);
    if (!title || !text) return FALSE;
    const wchar_t kRule[] = L"---------------------------\r\n";
    std::wstring copied = kRule;
    for (SWindow* part : {title, text}) {
        const TStringT<wchar_t> shown = part->GetWindowText(FALSE);
        for (const wchar_t* c = shown; *c; ++c) {
            if (*c == L'\n' && (c == static_cast<const wchar_t*>(shown) || c[-1] != L'\r')) copied += L'\r';
            copied += *c;
        }
        copied += L"\r\n";
        copied += kRule;
    }
    if (!::OpenClipboard(GetHwnd())) return FALSE;
    ::EmptyClipboard();
    BOOL done = FALSE;
    if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (copied.size() + 1) * sizeof(wchar_t))) {
        wchar_t* chars = static_cast<wchar_t*>(::GlobalLock(block));
        std::copy(copied.c_str(), copied.c_str() + copied.size() + 1, chars);
        ::GlobalUnlock(block);
        done = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!done) ::GlobalFree(block);
    }
    ::CloseClipboard();
    return done;
}

BOOL SMessageBoxImpl::ProcessDialogMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if (uMsg == WM_KEYDOWN && wParam == 'C' && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        if (!CopyToClipboard()) LOOM_LOG(kLogError, "LOOM::SMessageBoxImpl::CopyToClipboard", "the box's text was not copied");
        lResult = 0;
        return TRUE;
    }
    if (uMsg != WM_INITDIALOG) return SHostDialog::ProcessDialogMessage(uMsg, wParam, lParam, lResult);
    lResult = 0;
    if (!OnInitDialog()) {
        // A template that cannot show this box: the system's box answers instead.
        LOOM_LOG(kLogError, "LOOM::SMessageBoxImpl::OnInitDialog", "message box template lacks a window it needs");
        EndDialog(::MessageBoxW(::GetWindow(GetHwnd(), GW_OWNER), boxText_, boxHasCaption_ ? boxCaption_ : nullptr, boxType_));
    }
    return TRUE;
}

BOOL SMessageBoxImpl::SetUpButtons(int rowIndex, pugi::xml_node templateRoot) {
    const ButtonRow& row = kButtonRows[rowIndex];
    SWindow* tabs = FindChildByName(L"btnSwitch", -1);
    SWindow* page = nullptr;
    if (auto* tabCtrl = ObjectCast<STabCtrl>(tabs)) {
        tabCtrl->SetCurSel(row.count - 1);
        page = tabCtrl->GetItem(row.count - 1);
    } else if (tabs) {
        page = SelectPage(tabs, row.count - 1);
    }
    if (!page) return FALSE;
    pugi::xml_node labels = XmlChild(templateRoot, L"buttonText");
    for (int i = 0; i < row.count; ++i) {
        SWindow* button = page->FindChildByName(kButtonPositions[i], -1);
        if (!button) return FALSE;
        TStringT<wchar_t> id;
        button->ApplyAttribute(L"id", id.Format(L"%d", row.ids[i]), TRUE);
        TStringT<wchar_t> label = OnGetButtonText(row.ids[i]);
        if (label.IsEmpty()) {
            pugi::xml_node custom = labels ? XmlChild(labels, row.names[i]) : pugi::xml_node();
            label = custom ? ResolveStringValue(XmlText(custom).TrimBlank()) : TStringT<wchar_t>(row.names[i]);
        }
        button->SetWindowText(button->TranslateInContext(label));
    }
    return TRUE;
}

BOOL SMessageBoxImpl::OnInitDialog() {
    pugi::xml_node templateRoot = XmlChild(TemplateDoc(), L"LOOM");
    if (!LoadXml(templateRoot)) return FALSE;
    if (!SetUpButtons(static_cast<int>(boxType_ & MB_TYPEMASK), templateRoot)) return FALSE;

    RECT frame{};
    std::swscanf(XmlValue(XmlAttribute(templateRoot, L"frameSize")), L"%d,%d,%d,%d", &frame.left, &frame.top,
                 &frame.right, &frame.bottom);
    SIZE minSize{};
    std::swscanf(XmlValue(XmlAttribute(templateRoot, L"minSize")), L"%d,%d", &minSize.cx, &minSize.cy);

    SWindow* title = FindChildByName(L"msgtitle", -1);
    SWindow* text = FindChildByName(L"msgtext", -1);
    if (!title || !text) return FALSE;
    title->SetWindowText(TranslateText(boxHasCaption_ ? boxCaption_ : TStringT<wchar_t>(L"prompt"), GetTranslatorContext()));
    text->SetWindowText(TranslateText(boxText_, GetTranslatorContext()));
    OnSetIcon(boxType_);
    // Right-to-left reading mirrors the whole box, as the system mirrors its own: icon and text
    // on the right, the buttons in mirrored order (the first on the right), the close button on
    // the left. Keyboard order and the default button stay those of the buttons.
    const BOOL mirrored = ReadsRightToLeft();
    if (mirrored) ReadRightToLeft(this);
    FitToText(frame, minSize);
    if (mirrored) MirrorPositions(this);
    CenterOnOwner();
    return TRUE;
}

BOOL SMessageBoxImpl::ReadsRightToLeft() const {
    if (boxType_ & MB_RTLREADING) return TRUE;
    const HWND owner = ::GetWindow(GetHwnd(), GW_OWNER);
    return owner && (static_cast<DWORD>(::GetWindowLongW(owner, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) ? TRUE : FALSE;
}

SIZE SMessageBoxImpl::MeasureTextAt(SWindow* text, int width) {
    // The text window is placed by its anchors, so its own measuring has no size to give: the
    // text itself is measured, wrapped at the width as the window draws it.
    SIZE size{0, 0};
    IRenderTarget* measure = nullptr;
    SApplication* app = SApplication::GetSingletonPtr();
    if (!app || !app->GetRenderFactory() || !app->GetRenderFactory()->CreateRenderTarget(&measure, 0, 0)) return size;
    text->PreparePaintChain(measure);
    const TStringT<wchar_t> content = text->GetWindowText(FALSE);
    const RECT padding = text->GetStyle().GetPadding();
    RECT rect{0, 0, std::max<LONG>(1, width - padding.left - padding.right), 0};
    const UINT format = (text->GetStyle().GetTextFormat() & ~0xFu) | DT_WORDBREAK | DT_CALCRECT;
    text->RenderText(measure, content, content.GetLength(), &rect, format);
    measure->Release();
    size.cx = rect.right - rect.left + padding.left + padding.right;
    size.cy = rect.bottom - rect.top + padding.top + padding.bottom;
    return size;
}

void SMessageBoxImpl::FitToText(const RECT& frame, SIZE minSize) {
    SWindow* text = FindChildByName(L"msgtext", -1);
    UpdateLayout();
    const RECT placed = text->GetWindowRect();
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    // The text keeps to one line while the box can grow to hold it; a longer text wraps between
    // words at the widest line that still reads well (and fits five eighths of the screen), and
    // the box grows in height to hold every line above its buttons.
    constexpr int kWidestLine = 480;
    const int narrowest = std::max<int>(1, placed.right - placed.left);
    const int widest = std::max<int>(narrowest, std::min<int>(kWidestLine, screenWidth * 5 / 8 - placed.left - frame.right));
    SIZE desired = MeasureTextAt(text, screenWidth);
    if (desired.cx > narrowest) desired = MeasureTextAt(text, std::min<int>(desired.cx, widest));
    if (desired.cx <= 0) desired.cx = narrowest;
    if (desired.cy <= 0) desired.cy = placed.bottom - placed.top;
    const int width = std::min<int>(screenWidth, std::max<int>(minSize.cx, placed.left + desired.cx + frame.right));
    const int height = std::min<int>(screenHeight, std::max<int>(minSize.cy, desired.cy + frame.top + frame.bottom));
    ::SetWindowPos(GetHwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateLayout();
    const RECT laidOut = text->GetWindowRect();
    const RECT parent = text->GetParent() ? text->GetParent()->GetWindowRect() : laidOut;
    const RECT final{laidOut.left, parent.top, laidOut.right, parent.bottom};
    text->Move(&final);
}

INT_PTR ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    SRefPtr<SMessageBoxImpl> box = MakeRef<SMessageBoxImpl>();
    return box->MessageBox(owner, text, caption, type);
}

}  // namespace LOOM
