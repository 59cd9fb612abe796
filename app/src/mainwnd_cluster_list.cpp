// The cluster list: the service's reply stored in AppContext, and the combo box refilled from it.
#include "allot.pb.h"
#include "app/app_context.h"
#include "app/cluster_regions.h"
#include "app/country_names.h"
#include "app/language_manager.h"
#include "app/mainwnd.h"
#include "app/text_convert.h"
#include "control/SComboBox.h"
#include "control/SListBox.h"
#include "mainwnd_log.h"

// Reached through onRpcSuccess after getClusterRegions. A reply that does not parse or carries a
// refusal returns before anything is stored, so the old list and the combo box stay as they were.
int MainWnd::onRpcGetClusterRegionsSuccess(const std::string& reply) {
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcGetClusterRegionsSuccess - response size: %zu", reply.size());
  app::GetClusterRegionsResponse response;
  if (!response.ParsePartialFromString(reply)) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcGetClusterRegionsSuccess - the reply does not parse (%zu bytes)",
            reply.size());
    return 0;
  }
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcGetClusterRegionsSuccess - ret: %d", response.ret());
  // An absent ret would read as 0, the success value, so its presence is tested as well.
  if (!response.has_ret() || response.ret() != 0) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcGetClusterRegionsSuccess failed - ret: %d", response.ret());
    return 0;
  }
  APP_LOG(kMainWndLogDetail, "[MainWnd] Cluster regions sections count: %d", response.sections_size());
  AppContext& ctx = AppContext::getInstance();
  // The stored region goes into the merge along with the reply. The result must be stored before
  // the refill, which reads AppContext.
  ctx.setClusterRegion(mergeClusterRegions(ctx.clusterRegion, response, ctx));
  updateClusterRegionUI();
  return 0;
}

void MainWnd::updateClusterRegionUI() {
  if (comboboxClusterSelect_ == nullptr) {
    APP_LOG(kAppLogError, "[MainWnd] updateClusterRegionUI - comboboxClusterSelect_ is NULL");
    return;
  }
  LOOM::SListBox* list = comboboxClusterSelect_->GetListBox();
  if (list == nullptr) {
    APP_LOG(kAppLogError, "[MainWnd] updateClusterRegionUI - GetListBox() returned NULL");
    return;
  }
  const ClusterRegion& region = AppContext::getInstance().clusterRegion;

  // What the window shows now stays chosen when the new list still has it.
  std::string uiId;
  // The combo box gives only the shown name, so the ID is looked up by name, before DeleteAll
  // empties the list. With two equal names the first wins; a name no longer listed leaves uiId
  // empty and the stored default decides.
  if (comboboxClusterSelect_->GetCurSel() >= 0) {
    const std::string shown = wideToUtf8(static_cast<const wchar_t*>(comboboxClusterSelect_->GetWindowText()));
    for (const auto& entry : region.clusterList) {
      if (entry.second == shown) {
        uiId = entry.first;
        APP_LOG(kMainWndLogDetail, "[MainWnd] Current UI selection: %s (ID: %s)", shown.c_str(), uiId.c_str());
        break;
      }
    }
  }

  list->DeleteAll();
  if (region.clusterMap.empty()) {
    const std::wstring loading = LanguageManager::GetInstance().Translate(L"loading_cluster_list", L"dlg_main");
    list->AddString(loading.c_str(), 0, 0);
    return;
  }
  for (const auto& entry : region.clusterList) {
    // The country code is the part before the first dot: "us.1" gives "us". Without a dot, find
    // returns npos and the whole ID is taken.
    const std::string code = entry.first.substr(0, entry.first.find('.'));
    list->AddString(utf8ToWide(entry.second.c_str()).c_str(), countryFlagIndex(code), 0);
  }

  std::string sel;
  if (!uiId.empty()) {
    sel = uiId;
    APP_LOG(kMainWndLogDetail, "[MainWnd] Preserving UI selection: %s", sel.c_str());
  } else if (!region.default_.empty()) {
    sel = region.default_;
    APP_LOG(kMainWndLogDetail, "[MainWnd] Using stored default: %s", sel.c_str());
  }
  // Rows were added in clusterList order, so the vector index is also the row. With "us.1" and
  // "jp.1" listed, "jp.1" gives 1, while an ID not in the list stays at 0. That selects the first
  // cluster, and if it differs from the stored one, onClusterSelect also ends a running
  // connection.
  int index = 0;
  if (!sel.empty()) {
    for (size_t i = 0; i < region.clusterList.size(); ++i) {
      if (region.clusterList[i].first == sel) {
        index = static_cast<int>(i);
        APP_LOG(kMainWndLogDetail, "[MainWnd] Found server %s at index %d", sel.c_str(), index);
        break;
      }
    }
  }
  // Selecting fires the combo box's change event, which makes the shown cluster the stored one.
  comboboxClusterSelect_->SetCurSel(index);
  APP_LOG(kMainWndLogDetail, "[MainWnd] UpdateClusterRegionUI - set selection to index %d (server: %s)", index,
          AppContext::getInstance().clusterRegion.default_.c_str());
}
