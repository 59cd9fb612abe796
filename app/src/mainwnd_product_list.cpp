/*
 * Gives the product list view a new adapter sized to the products stored in AppContext, or does
 * nothing when the layout has no such view.
 */
#include "SRefPtr.h"
#include "app/app_context.h"
#include "app/mainwnd.h"
#include "app/product_list_adapter.h"
#include "control/SListView.h"

void MainWnd::initProductList() {
  SWindow* found = FindChildByName(L"listview_product", -1);
  if (found == nullptr || !found->IsClassName(L"listview")) return;
  auto adapter = LOOM::MakeRef<ProductListViewAdapter>(static_cast<int>(AppContext::getInstance().productList.size()));
  static_cast<LOOM::SListView*>(found)->SetAdapter(adapter);
}
