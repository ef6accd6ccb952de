/*
 * Gives each page a fixed name whose "AppPage." prefix the sidebar cuts off for its probes; values
 * outside the enum get the dashboard's.
 */
#include "components/app_page.h"

namespace quelvar {

std::string toString(AppPage page) {
    switch (page) {
    case AppPage::dashboard: return "AppPage.dashboard";
    case AppPage::history: return "AppPage.history";
    case AppPage::statistics: return "AppPage.statistics";
    case AppPage::settings: return "AppPage.settings";
    case AppPage::about: return "AppPage.about";
    }
    return "AppPage.dashboard";
}

}  // namespace quelvar
