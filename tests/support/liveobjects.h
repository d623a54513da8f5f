#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTimer>

// Qt's hooks for tools that follow every QObject (qhooks_p.h, not installed).
extern "C" quintptr qtHookData[];

// Every QObject alive in the process, kept through Qt's object hooks from
// install() on: for counting what a long run leaves behind, timers included
// (a one-shot timer with a functor is Qt's own QSingleShotTimer, no QTimer).
class LiveObjects
{
public:
    static LiveObjects &instance()
    {
        static LiveObjects objects;
        return objects;
    }

    // False when the hooks are missing or already taken by another tool.
    bool install()
    {
        enum { HookDataSize = 1, AddQObject = 3, RemoveQObject = 4 };
        if (qtHookData[HookDataSize] <= RemoveQObject)
            return false;
        const auto add = reinterpret_cast<quintptr>(&added);
        if (qtHookData[AddQObject] == add)
            return true;
        if (qtHookData[AddQObject] || qtHookData[RemoveQObject])
            return false;
        qtHookData[AddQObject] = add;
        qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&removed);
        return true;
    }

    struct Count
    {
        int objects = 0;
        int timers = 0;
        int activeTimers = 0;
    };

    Count count()
    {
        QMutexLocker lock(&m_mutex);
        Count result;
        result.objects = int(m_objects.size());
        for (QObject *object : std::as_const(m_objects)) {
            if (const auto *timer = qobject_cast<QTimer *>(object)) {
                ++result.timers;
                result.activeTimers += timer->isActive() ? 1 : 0;
            } else if (qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0) {
                ++result.timers;
                ++result.activeTimers;
            }
        }
        return result;
    }

private:
    static void added(QObject *object)
    {
        QMutexLocker lock(&instance().m_mutex);
        instance().m_objects.insert(object);
    }
    static void removed(QObject *object)
    {
        QMutexLocker lock(&instance().m_mutex);
        instance().m_objects.remove(object);
    }

    QMutex m_mutex;
    QSet<QObject *> m_objects;
};
