-- Calendars of the appointments (iCalendar files and the subscribed feed). Read by
-- db/schema.sql (which runs it for a new database); a database made before it existed
-- gets it by running this file as the owner of the tables:
--
--     psql -d zimbeta -f db/calendar.sql
--
-- Run again, it changes nothing that is already so.

-- The site's id in every event's UID (zimbeta-<zim_id>@<id>): generated once, when the
-- database is made, and read by every workstation and by the feed, so that an appointment
-- keeps one UID whoever exports it. A site setting may name another (a site moved to a
-- new database keeps its old id that way). One row, never changed by the program.
CREATE TABLE IF NOT EXISTS public.calendario_site (
    cal_unica    boolean PRIMARY KEY DEFAULT true CHECK (cal_unica),
    cal_site_id  text    NOT NULL CHECK (cal_site_id ~ '^[A-Za-z0-9.-]{1,64}$')
);
INSERT INTO public.calendario_site (cal_site_id)
    VALUES (replace(gen_random_uuid()::text, '-', ''))
    ON CONFLICT DO NOTHING;
REVOKE ALL ON public.calendario_site FROM PUBLIC;
