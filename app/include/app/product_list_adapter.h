// The rows of the product list: name, price and a buy button per product of AppContext.
#pragma once

#include "EventArgs.h"
#include "ILvAdapter.h"
#include "LvAdatperImpl.h"

class ProductListViewAdapter : public LOOM::LvAdatperImpl<LOOM::TObjRefImpl<LOOM::ILvAdapter>> {
 public:
  // The count is fixed here: a shorter list later comes with a new adapter.
  explicit ProductListViewAdapter(int count) : count_(count) {}
  ~ProductListViewAdapter() override = default;

  int GetCount() override { return count_; }
  void GetView(int position, LOOM::SWindow* item, pugi::xml_node itemTemplate) override {
    getView(position, item, itemTemplate);
  }

  void getView(int position, LOOM::SWindow* item, pugi::xml_node itemTemplate);
  bool onBuyClick(LOOM::EventArgs* args);

 private:
  int count_;
};
