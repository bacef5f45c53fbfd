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

-- The links of the subscribed calendars: one per user at most, made in the user register.
-- Only a hash of the token is kept (BLAKE2b of its 128 random bits): whoever reads this
-- table cannot build a working link from it. A new link replaces the old one, which then
-- stops working; revoking deletes the row.
CREATE TABLE IF NOT EXISTS public.calendario_tokens (
    -- No foreign key: habilidades stays free to be emptied and loaded again as sites do;
    -- the feed serves a link only while its user exists.
    tok_habilidade  integer     PRIMARY KEY,
    tok_hash        bytea       NOT NULL UNIQUE CHECK (length(tok_hash) = 32),
    tok_criado      timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON public.calendario_tokens FROM PUBLIC;
