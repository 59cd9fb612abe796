/*
 * Fills the rows of the product list from AppContext's productList and opens the purchase page
 * when a row's buy button is clicked. getView leaves the row's position in the user data of the
 * button's root, and onBuyClick reads it back there and looks the product up again. Both check the
 * position against the list as it is at that moment.
 */
#include "app/product_list_adapter.h"

#include "ISlotFunctor.h"
#include "SWindow.h"
#include "app/app_context.h"
#include "app/page_opening.h"
#include "app/product_text.h"
#include "app/text_convert.h"

namespace {

// Null for a missing child and for one of another class alike, so the caller just leaves that part
// of the row unfilled.
LOOM::SWindow* childOfClass(LOOM::SWindow* item, const wchar_t* name, const wchar_t* classTag) {
  LOOM::SWindow* child = item->FindChildByName(name, -1);
  return child != nullptr && child->IsClassName(classTag) ? child : nullptr;
}

}  // namespace

void ProductListViewAdapter::getView(int position, LOOM::SWindow* item, pugi::xml_node itemTemplate) {
  const std::vector<ProductInfo>& products = AppContext::getInstance().productList;
  if (item == nullptr || position < 0 || static_cast<size_t>(position) >= products.size()) return;
  // A recycled row has its controls already; loading the template again would add a second set.
  if (item->GetChildCount() == 0) item->LoadXml(itemTemplate);
  const ProductInfo& product = products[static_cast<size_t>(position)];
  if (LOOM::SWindow* name = childOfClass(item, L"text_product", L"text"))
    name->SetWindowText(utf8ToWide(product.productName.c_str()).c_str());
  if (LOOM::SWindow* price = childOfClass(item, L"text_price", L"text"))
    price->SetWindowText(utf8ToWide(priceText(product.price).c_str()).c_str());
  if (LOOM::SWindow* buy = childOfClass(item, L"btn_buy", L"button")) {
    // Written on each fill: a row first used for position 2 and then for 7 opens product 7.
    buy->GetRoot()->SetUserData(static_cast<ULONG_PTR>(position));
    // The event refuses a second identical subscription, so a recycled row clicks once.
    buy->GetEventSet()->SubscribeEvent(
        LOOM::EventCmd::EventID,
        LOOM::MemberFunctionSlot<ProductListViewAdapter>(&ProductListViewAdapter::onBuyClick, this));
  }
}

bool ProductListViewAdapter::onBuyClick(LOOM::EventArgs* args) {
  auto* sender = args != nullptr ? dynamic_cast<LOOM::SWindow*>(args->sender_) : nullptr;
  if (sender == nullptr) return true;
  const size_t position = static_cast<size_t>(sender->GetRoot()->GetUserData());
  const AppContext& ctx = AppContext::getInstance();
  // The list may have become shorter since the row was filled.
  if (position >= ctx.productList.size()) return true;
  LOOM::ISwndContainer* container = sender->GetContainer();
  openPageOrShowAddress(container != nullptr ? container->GetHostWindow() : nullptr,
                        buyPageUrl(ctx.vpnConfig.winpay_url, ctx.userInfo.uid, ctx.productList[position].productId));
  return true;
}
