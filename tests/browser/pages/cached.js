window.cachedLoaded = (window.cachedLoaded || 0) + 1;
