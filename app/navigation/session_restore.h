#pragma once

#include <QCoro/QCoroTask>

#include <functional>

// Restores both sign-ins at start, side by side: the creator account and
// the VRChat session followed by the redeemed codes. Each step is a
// replaceable function so the order can be checked on its own; standard()
// wires the steps to the models.
struct SessionRestore {
    std::function<QCoro::Task<bool>()> creatorLoad;
    std::function<QCoro::Task<bool>()> creatorGet;
    std::function<QCoro::Task<bool>()> vrcLoad;
    std::function<QCoro::Task<>()> vrcLogin;
    std::function<QCoro::Task<>()> fetchCodes;
    std::function<void()> setLoaded;

    static SessionRestore standard();

    // Starts both restores without waiting for either.
    void start() const;

    QCoro::Task<> restoreCreator() const;
    QCoro::Task<> restoreVrchat() const;
};
