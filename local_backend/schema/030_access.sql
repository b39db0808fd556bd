-- Who may read and write which documents. The rules are data: each collection the client uses has
-- rows here, and a collection without rows is closed to everyone but the service role. The schema
-- lies outside the test reset, so the rules survive it.
CREATE SCHEMA IF NOT EXISTS norvo_access;
REVOKE ALL ON SCHEMA norvo_access FROM PUBLIC;

-- Containment filters: a policy's own condition runs before any condition of the caller that
-- PostgreSQL cannot prove leak-free, so "data @> x" could never use the GIN index for a signed-in
-- caller. jsonb containment raises on no stored value (it only walks both values), so the schema
-- declares a leak-free twin of it, with an operator class over the same GIN support functions; the
-- REST builder and the caller lookup filter the stored column with it.
CREATE OR REPLACE FUNCTION norvo_access.data_contains(jsonb, jsonb) RETURNS boolean
    LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF AS 'jsonb_contains';

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                   WHERE n.nspname = 'norvo_access' AND o.oprname = '@>') THEN
        CREATE OPERATOR norvo_access.@> (LEFTARG = jsonb, RIGHTARG = jsonb, FUNCTION = norvo_access.data_contains,
                                         RESTRICT = matchingsel, JOIN = matchingjoinsel);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_opclass c JOIN pg_namespace n ON n.oid = c.opcnamespace
                   WHERE n.nspname = 'norvo_access' AND c.opcname = 'jsonb_path_contains') THEN
        CREATE OPERATOR CLASS norvo_access.jsonb_path_contains FOR TYPE jsonb USING gin AS
            OPERATOR 7 norvo_access.@> (jsonb, jsonb),
            FUNCTION 1 btint4cmp(int4, int4),
            FUNCTION 2 gin_extract_jsonb_path(jsonb, internal, internal),
            FUNCTION 3 gin_extract_jsonb_query_path(jsonb, internal, int2, internal, internal, internal, internal),
            FUNCTION 4 gin_consistent_jsonb_path(internal, int2, jsonb, int4, internal, internal, internal, internal),
            FUNCTION 6 gin_triconsistent_jsonb_path(internal, int2, jsonb, int4, internal, internal, internal),
            STORAGE int4;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION norvo_access.data_contains(jsonb, jsonb) TO anon, authenticated, service_role;

-- The index of earlier versions served only the plain operator, which no signed-in read may use.
DROP INDEX IF EXISTS public.norvo_documents_data_idx;
CREATE INDEX IF NOT EXISTS norvo_documents_data_contains_idx
    ON public.norvo_documents USING gin (data norvo_access.jsonb_path_contains);


-- One row opens one operation on one collection to the callers it names:
--   roles: the profile roles it applies to ('{}': any caller, the public key included when the
--     scope allows it);
--   scope: anyone (also the public key), signed_in, own (the caller's own document), school (a
--     document of one of the caller's schools), school_student (as school, and every school field
--     it names and every student it names is of the caller's schools: a record written for a
--     student, which that student reads as its own), document (the documents whose ids
--     scope_fields lists, to any caller, the public key included), addressed (the caller's uid in
--     a recipient field), admin (the system administrator);
--   scope_fields: for own, school, school_student and addressed, the fields that hold the uid or
--     school id; "_id" stands for the document id, "_student" (school) for the school of the
--     student document the record's studentId names (marks records carry no school of their own),
--     "_studentId" (own) for the caller's student document id, "_ownStudent" (own) for a record
--     whose studentId (trimmed) is the caller's student document id,
--     "_studentSchool" (own) for the school its student document names, "_assignments" (school)
--     for the schools of a profile's assignment entries,
--     "_username" (own) for a document naming the caller's user name, "_record" (own) for a users
--     record of the caller's sign-in e-mail under another id, "_managerEmail" (own) for a document
--     whose managerEmail is the caller's sign-in e-mail (trimmed, any letter case),
--     "_driverStudent" (own) for a document whose studentId names a student linked to the caller as
--     its driver (norvo_access.rides_with_driver), "_ownKeyNoSchool" (own) for a record whose
--     investorKey is the caller's uid and that names no school (norvo_access.names_no_school): the
--     day books count a hand-over by its schoolId, else by its accountantId or schoolName, so a
--     record under the caller's key alone must not reach another department's school through them;
--     "_followed" (own) for the accounts department's profile a supervisor follows (its
--     monitorInvestorId, else parentInvestorId), "_department" (school) for a supervisor of the
--     accounts department of one of the caller's schools (norvo_access.follows_department),
--     "_founder" (school) for a founder whose scope takes in one of the caller's schools, or the
--     whole group's (norvo_access.founder_covers): the notices about a school reach them;
--     "_committee" (school) for an exam committee's account, whichever schools it serves: a
--     teacher's committee card must see one stop serving its school, which a school scope would
--     hide from it;
--     "_decisionSettings" (school) for a committee decision settings record (type
--     "examDecisionSettings") whose schoolId is one of the caller's schools: the collection that
--     holds it also carries chat messages naming schools, which a plain school scope would open;
--     "_contentRequest" (school) likewise for a content approval request (type
--     "teacherSubmissionContentApprovalRequest") of one of the caller's schools, among the notices;
--     "_ownKeyNoStudent" (own) for a record whose investorKey is the caller's uid and that names no
--     student, which would read it as its own: no studentId, no student account as its userUid;
--   the students a record names (school_student, norvo_access.students_named_in): the student
--     document its studentId names, and the student account its userUid names;
--   fields (read only): the fields the row shows; NULL shows the whole document;
--   changes (create and update): the fields the row lets set or change; NULL: any field. The
--     client's own read marks (_createdAt, _updatedAt) that travel back in merges do not count.
CREATE TABLE IF NOT EXISTS norvo_access.rules (
    id bigserial PRIMARY KEY,
    collection text NOT NULL,
    operation text NOT NULL CHECK (operation IN ('read', 'create', 'update', 'delete')),
    roles text[] NOT NULL DEFAULT '{}',
    scope text NOT NULL CHECK (scope IN ('anyone', 'signed_in', 'own', 'school', 'school_student', 'document',
                                         'addressed', 'admin')),
    scope_fields text[] NOT NULL DEFAULT '{}',
    fields text[],
    changes text[],
    note text NOT NULL DEFAULT '',
    added_by_test boolean NOT NULL DEFAULT false,
    CHECK (fields IS NULL OR operation = 'read'),
    CHECK (changes IS NULL OR operation IN ('create', 'update'))
);
CREATE INDEX IF NOT EXISTS norvo_access_rules_collection_idx ON norvo_access.rules (collection, operation);
-- The scope kinds, as this version has them.
ALTER TABLE norvo_access.rules DROP CONSTRAINT IF EXISTS rules_scope_check;
ALTER TABLE norvo_access.rules ADD CONSTRAINT rules_scope_check CHECK (scope IN ('anyone', 'signed_in', 'own', 'school',
    'school_student', 'document', 'addressed', 'admin'));
-- The operations a change limit applies to, as this version has them.
ALTER TABLE norvo_access.rules DROP CONSTRAINT IF EXISTS rules_check1;
ALTER TABLE norvo_access.rules ADD CONSTRAINT rules_check1 CHECK (changes IS NULL OR operation IN ('create', 'update'));

-- Fields that leave the server only to the administrator and to the listed roles on documents of
-- their own schools; writers that may not read them keep the stored value when they leave it out.
CREATE TABLE IF NOT EXISTS norvo_access.secret_fields (
    collection text NOT NULL,
    field text NOT NULL,
    reader_roles text[] NOT NULL DEFAULT '{}',
    PRIMARY KEY (collection, field)
);

-- Storage buckets: private unless public; writers 'admin' (the administrator) or 'service' (the
-- service role alone); readers of a private bucket 'signed_in', 'admin' or 'service'. A bucket
-- without a row is read and written by the service role alone.
CREATE TABLE IF NOT EXISTS norvo_access.buckets (
    name text PRIMARY KEY,
    public boolean NOT NULL DEFAULT false,
    writers text NOT NULL DEFAULT 'service' CHECK (writers IN ('admin', 'service'))
);
ALTER TABLE norvo_access.buckets ADD COLUMN IF NOT EXISTS
    readers text NOT NULL DEFAULT 'service' CHECK (readers IN ('signed_in', 'admin', 'service'));

-- The shipped rules replace whatever an earlier start wrote; rows added by tests go at a reset.
DELETE FROM norvo_access.rules;
DELETE FROM norvo_access.secret_fields;
DELETE FROM norvo_access.buckets;

-- The fields of a student record that name and place the student in its class: what the staff who
-- teach, examine, supervise or receive it show (lists, mark sheets, reports, notices). Not its
-- fees and payments, its guardian's phone, its address or its platform password, which only the
-- accounts department, the manager, the administrator and the student itself read.
CREATE OR REPLACE FUNCTION norvo_access.student_class_fields() RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT ARRAY['studentId', 'fullName', 'name', 'studentName', 'studentNumber', 'sortOrder', 'gender', 'note',
                 'schoolId', 'schoolName', 'gradeId', 'gradeName', 'grade', 'sectionId', 'sectionName', 'section',
                 'userUid', 'username', 'uid', 'photoUrl', 'isActive', 'isDeleted', 'studentSoftDeleted',
                 'pendingStudentDeleted', 'pendingManagerAssignment', 'registrationStatus', 'managerApprovalStatus',
                 'lastSeenAt', 'lastSeen', 'createdAt', 'updatedAt', '_deleted']
$$;

INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- users: the own profile, the administrator's screens, and who is who in the caller's schools.
    -- Nobody lists accounts outside its schools: the sign-in finds its e-mail through
    -- norvo_sign_in_email_v1 and its record through norvo_sign_in_record_v1 (141_sign_in_lookup.sql).
    ('users', 'read', '{manager,teacher,examCommittee,investor,founder,monitor}', 'school', '{schoolId,schoolIds,_assignments}',
     '{uid,username,email,role,isActive,fullName,name,schoolId,schoolIds,schoolName,schoolNames,appRole,accountType,isFounder,monitorInvestorId,parentInvestorId,driverId,contractorId,_deleted}',
     NULL, 'the accounts of own schools: staff lists, teacher and recipient look-ups, supervisors of a department'),
    ('users', 'read', '{teacher,manager,investor}', 'school', '{_department,_founder}',
     '{uid,role,isActive,fullName,name,schoolId,schoolIds,monitorInvestorId,parentInvestorId,isFounder,appRole,accountType,_deleted}',
     NULL, 'recipients of grade-change, payment deletion and refund notices: the supervisors of own schools'' accounts departments and the founders over them'),
    ('users', 'read', '{investor}', 'own', '{monitorInvestorId,parentInvestorId}',
     '{uid,role,isActive,fullName,name,schoolId,schoolIds,monitorInvestorId,parentInvestorId,_deleted}',
     NULL, 'the ledger''s notices: the supervisors following the accounts department'),
    ('users', 'read', '{monitor}', 'own', '{_followed}',
     '{uid,role,isActive,fullName,name,schoolId,schoolIds,schoolName,schoolNames,_deleted}',
     NULL, 'the supervisor''s home: the accounts department it follows, whose school list it takes'),
    ('users', 'read', '{teacher}', 'school', '{_committee}',
     '{uid,role,isActive,teacherPortalEnabled,schoolIds,fullName,name,_deleted}',
     NULL, 'the teacher''s committee card and links: the committees, followed as they stop serving its school'),
    ('users', 'read', '{}', 'own', '{_id,uid}', NULL, NULL, 'own profile'),
    ('users', 'read', '{}', 'own', '{_record}', NULL, NULL,
     'the account''s record of its sign-in e-mail under an older id, which its activity and switches update'),
    ('users', 'read', '{}', 'admin', '{}', NULL, NULL, 'administration screens'),
    ('users', 'read', '{teacher}', 'school', '{schoolId,schoolIds}',
     '{uid,username,role,fullName,name,schoolId,studentId,linkedStudentId,lastSeenAt,lastSeen,_deleted}', NULL,
     'last activity of the students of a section'),
    ('users', 'create', '{}', 'own', '{_id}', NULL, NULL, 'profile sync under the user id'),
    ('users', 'create', '{}', 'admin', '{}', NULL, NULL, 'account creation'),
    ('users', 'update', '{}', 'own', '{_id}', NULL, NULL, 'profile sync, activity, password change'),
    ('users', 'update', '{student}', 'own', '{_record}', NULL, '{lastSeenAt,lastSeen,updatedAt}',
     'activity mirrored on the record of the account under an older id'),
    ('users', 'update', '{}', 'admin', '{}', NULL, NULL, 'role binding and account edits'),
    ('users', 'delete', '{}', 'admin', '{}', NULL, NULL, 'account removal'),

    -- system_settings: the release record, read by every client before and after sign-in; the
    -- rest (the database quota) read and written by the administrator.
    ('system_settings', 'read', '{}', 'document', '{windows_release}', NULL, NULL, 'update check'),
    ('system_settings', 'read', '{}', 'admin', '{}', NULL, NULL, 'database usage card, release publishing'),
    ('system_settings', 'create', '{}', 'admin', '{}', NULL, NULL, 'release publishing'),
    ('system_settings', 'update', '{}', 'admin', '{}', NULL, NULL, 'release publishing'),
    ('system_settings', 'delete', '{}', 'admin', '{}', NULL, NULL, 'release publishing'),

    -- schools: the administrator keeps them; members read theirs; the managers' and investors'
    -- sign-in writes their own fields onto their schools.
    ('schools', 'read', '{}', 'admin', '{}', NULL, NULL, 'schools screen'),
    ('schools', 'read', '{}', 'school', '{_id}', NULL, NULL, 'own schools (homes, lock screen, teacher views)'),
    ('schools', 'read', '{student}', 'own', '{_studentSchool}', NULL, NULL,
     'lock screen: the school of the student document, which its profile may not name'),
    ('schools', 'read', '{teacher}', 'own', '{teacherId}', NULL, NULL,
     'schools screen of a teacher without assignments: the schools naming it as their teacher'),
    ('schools', 'create', '{}', 'admin', '{}', NULL, NULL, 'school editor'),
    ('schools', 'update', '{}', 'admin', '{}', NULL, NULL, 'school editor'),
    ('schools', 'create', '{manager}', 'school', '{_id}', NULL,
     '{managerId,managerUid,managerName,managerUsername,managerEmail,updatedAt}', 'manager sign-in sync'),
    ('schools', 'update', '{manager}', 'school', '{_id}', NULL,
     '{managerId,managerUid,managerName,managerUsername,managerEmail,updatedAt}', 'manager sign-in sync'),
    ('schools', 'create', '{investor}', 'school', '{_id}', NULL,
     '{investorId,investorName,updatedAt}', 'investor sign-in sync'),
    ('schools', 'update', '{investor}', 'school', '{_id}', NULL,
     '{investorId,investorName,updatedAt}', 'investor sign-in sync'),
    ('schools', 'delete', '{}', 'admin', '{}', NULL, NULL, 'schools screen'),

    -- grades and sections: the administrator everywhere, the manager in its schools; teachers read
    -- those of their schools.
    ('grades', 'read', '{}', 'admin', '{}', NULL, NULL, 'grades screen'),
    ('grades', 'read', '{manager,teacher}', 'school', '{schoolId}', NULL, NULL, 'grades of own schools'),
    ('grades', 'create', '{}', 'admin', '{}', NULL, NULL, 'grade editor'),
    ('grades', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'grade editor'),
    ('grades', 'update', '{}', 'admin', '{}', NULL, NULL, 'grade editor'),
    ('grades', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL, 'grade editor'),
    ('grades', 'delete', '{}', 'admin', '{}', NULL, NULL, 'grades screen'),
    ('grades', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL, 'grades screen'),

    ('sections', 'read', '{}', 'admin', '{}', NULL, NULL, 'sections screen'),
    ('sections', 'read', '{manager,teacher}', 'school', '{schoolId}', NULL, NULL, 'sections of own schools'),
    ('sections', 'create', '{}', 'admin', '{}', NULL, NULL, 'section editor'),
    ('sections', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'section editor'),
    ('sections', 'update', '{}', 'admin', '{}', NULL, NULL, 'section editor'),
    ('sections', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL, 'section editor'),
    ('sections', 'delete', '{}', 'admin', '{}', NULL, NULL, 'sections screen'),
    ('sections', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL, 'sections screen'),

    -- students: kept by the administrator and the school's manager, read by its teachers; a
    -- student reads its own record and stamps its activity there.
    ('students', 'read', '{}', 'admin', '{}', NULL, NULL, 'students screens'),
    ('students', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL, 'students of own schools'),
    ('students', 'read', '{teacher}', 'school', '{schoolId}', norvo_access.student_class_fields(), NULL,
     'students of own schools: section lists, mark sheets, attendance, notes and reports'),
    ('students', 'read', '{student}', 'own', '{_studentId,userUid,_username}', NULL, NULL, 'lock screen, activity'),
    ('students', 'create', '{}', 'admin', '{}', NULL, NULL, 'student editor, import'),
    ('students', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'student editor, import'),
    ('students', 'update', '{}', 'admin', '{}', NULL, NULL, 'student editor, moves'),
    ('students', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL, 'student editor, moves'),
    ('students', 'update', '{student}', 'own', '{_studentId,userUid,_username}', NULL, '{lastSeenAt,lastSeen,updatedAt}',
     'student activity'),
    ('students', 'delete', '{}', 'admin', '{}', NULL, NULL, 'section and grade removal'),
    ('students', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL, 'section and grade removal');

-- Records under a section: removed or carried along when a section or grade is removed or renamed.
-- A manager's change keeps them on students of its schools.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, note)
SELECT c, op, r, CASE WHEN s = 'school' AND op = 'update' THEN 'school_student' ELSE s END, f,
       'records of a removed or renamed section'
FROM unnest(ARRAY['marks', 'attendance', 'behavior_notes']) c,
     unnest(ARRAY['read', 'update', 'delete']) op,
     (VALUES ('{}'::text[], 'admin', '{}'::text[]), ('{manager}'::text[], 'school', '{schoolId}'::text[])) v(r, s, f);

INSERT INTO norvo_access.secret_fields (collection, field, reader_roles) VALUES
    ('users', 'password', '{}'),
    ('users', 'platformPassword', '{}');

-- The synthetic e-mail domains of sign-in accounts (the build's settings): a record without an
-- e-mail belongs to the account whose e-mail is its user name at one of them.
CREATE TABLE IF NOT EXISTS norvo_access.sign_in_domains (
    domain text PRIMARY KEY CHECK (domain = lower(domain) AND domain NOT LIKE '@%')
);
DELETE FROM norvo_access.sign_in_domains;
INSERT INTO norvo_access.sign_in_domains (domain) VALUES ('dovrane.school'), ('quillane.school');

-- The sign-in e-mail of the system administrator (the build's administrator user name at the
-- synthetic domain): profile loading may restore that account's role on its own document, and
-- sign-up never makes an account of it.
CREATE TABLE IF NOT EXISTS norvo_access.administrator_emails (
    email text PRIMARY KEY CHECK (email = lower(email))
);
DELETE FROM norvo_access.administrator_emails;
INSERT INTO norvo_access.administrator_emails (email) VALUES ('norvo_admin@dovrane.school');

-- Whether a users record belongs to the sign-in e-mail: by its e-mail, or without one by its user
-- name at a synthetic domain.
CREATE OR REPLACE FUNCTION norvo_access.record_of_email(p_data jsonb, p_email text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT p_email <> '' AND (
        lower(btrim(p_data ->> 'email')) = p_email
        OR (position('@' in coalesce(p_data ->> 'email', '')) = 0
            AND lower(btrim(p_data ->> 'username')) = split_part(p_email, '@', 1)
            AND EXISTS (SELECT 1 FROM norvo_access.sign_in_domains d WHERE d.domain = split_part(p_email, '@', 2))))
$$;

INSERT INTO norvo_access.buckets (name, public, writers) VALUES
    ('norvo-updates', true, 'admin');

-- The role of a profile as the sign-in gate resolves it: a reception desk (accountType, else
-- appRole, "inquiry") is "inquiry" whatever its role says, unless it is a founder's account; the
-- rules and procedures then tell the desk from a supervisor of role monitor.
CREATE OR REPLACE FUNCTION norvo_access.profile_role(p_profile jsonb) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE
        WHEN btrim(coalesce(CASE WHEN coalesce(jsonb_typeof(p_profile -> 'accountType'), 'null') = 'null'
                                 THEN p_profile ->> 'appRole' ELSE p_profile ->> 'accountType' END, '')) = 'inquiry'
             AND NOT (btrim(coalesce(p_profile ->> 'role', '')) = 'founder'
                      OR btrim(coalesce(CASE WHEN coalesce(jsonb_typeof(p_profile -> 'appRole'), 'null') = 'null'
                                             THEN p_profile ->> 'accountType' ELSE p_profile ->> 'appRole' END, '')) = 'founder'
                      OR p_profile -> 'isFounder' IS NOT DISTINCT FROM 'true'::jsonb)
            THEN 'inquiry'
        ELSE btrim(coalesce(p_profile ->> 'role', ''))
    END
$$;

-- The caller as the rules see it, from the verified claims of its token and its users profile
-- (the document of its user id, else the first whose uid is):
--   {service, uid, email, role (as norvo_access.profile_role resolves it), admin, username,
--    schools: [ids], studentId, studentSchool, follows, investors: [the accounts departments of its
--    schools]}.
-- A switched-off account (its profile inactive, or its own document marked deleted) is nobody:
-- "off", no role and no schools; the rules let it read its own profile, which tells the sign-in
-- that it is switched off, and what the public key reads, and nothing that its uid alone would
-- open (norvo_access.permits). The procedures find it inactive as before and refuse with their
-- own texts. The administrator's own e-mail is never switched off: its profile loading restores
-- its role and activity.
-- In plpgsql, whose plans the session keeps: a SQL function's would be planned at every request.
CREATE OR REPLACE FUNCTION norvo_access.caller_of(p_claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    RETURN (WITH v AS (
        SELECT coalesce(p_claims ->> 'role', '') AS db_role,
               CASE WHEN p_claims ->> 'role' = 'authenticated'
                         AND (p_claims ->> 'sub') ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                    THEN p_claims ->> 'sub' END AS verified,
               lower(btrim(coalesce(p_claims ->> 'email', ''))) AS email
    ), p AS (
        -- The document of the user id, else the oldest naming it as uid: two index lookups, since
        -- this runs once per request and the users collection holds every account.
        SELECT x.d[1] AS doc_id, x.d[2]::jsonb AS data FROM (SELECT coalesce(
            (SELECT ARRAY[d.document_id, d.data::text] FROM public.norvo_documents d
             WHERE d.collection_path = 'users' AND d.document_id = v.verified
               AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
             LIMIT 1),
            (SELECT ARRAY[d.document_id, d.data::text] FROM public.norvo_documents d
             WHERE d.collection_path = 'users' AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', v.verified)
               AND d.data ->> 'uid' = v.verified
               AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
             ORDER BY d.created_at
             LIMIT 1)) AS d
        FROM v
        WHERE v.verified IS NOT NULL) x
        WHERE x.d IS NOT NULL
    ), off AS (
        SELECT v.verified FROM v
        WHERE v.verified IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM norvo_access.administrator_emails a WHERE a.email = v.email)
          AND (EXISTS (SELECT 1 FROM p WHERE lower(coalesce(p.data ->> 'isActive', 'true')) = 'false')
               OR (NOT EXISTS (SELECT 1 FROM p) AND EXISTS (
                       SELECT 1 FROM public.norvo_documents d
                       WHERE d.collection_path = 'users' AND d.document_id = v.verified
                         AND d.data -> '_deleted' = 'true'::jsonb)))
    ), c AS (
        SELECT v.db_role, v.verified AS uid, v.email FROM v
    ), a AS (
        SELECT p.doc_id, p.data FROM p WHERE lower(coalesce(p.data ->> 'isActive', 'true')) <> 'false'
    ), linked AS (
        -- The caller's student: the one its profile names (a link only its provisioner writes),
        -- unless that student's record names another account as its sign-in account.
        SELECT n.id, st.data AS record FROM a
        CROSS JOIN LATERAL (SELECT btrim(coalesce(nullif(a.data ->> 'studentId', ''), a.data ->> 'linkedStudentId')) AS id) n
        LEFT JOIN public.norvo_documents st ON st.path = 'students/' || n.id
        WHERE n.id <> ''
          AND NOT coalesce(jsonb_typeof(st.data -> 'userUid') = 'string' AND btrim(st.data ->> 'userUid') <> ''
                           AND btrim(st.data ->> 'userUid') NOT IN ((SELECT c.uid FROM c), a.doc_id), false)
    )
    SELECT jsonb_build_object(
        'service', c.db_role = 'service_role',
        'uid', c.uid,
        'off', EXISTS (SELECT 1 FROM off),
        'email', c.email,
        'role', coalesce((SELECT norvo_access.profile_role(a.data) FROM a), ''),
        'admin', coalesce((SELECT btrim(a.data ->> 'role') = 'superAdmin' FROM a), false),
        'username', coalesce((SELECT lower(btrim(a.data ->> 'username')) FROM a), ''),
        'studentId', coalesce((SELECT linked.id FROM linked), ''),
        -- The accounts department a supervisor follows (a field only the administrator sets).
        'follows', coalesce((SELECT btrim(coalesce(nullif(btrim(a.data ->> 'monitorInvestorId'), ''), a.data ->> 'parentInvestorId'))
                             FROM a), ''),
        'studentSchool', coalesce((
            SELECT btrim(linked.record ->> 'schoolId') FROM linked WHERE jsonb_typeof(linked.record -> 'schoolId') = 'string'), ''),
        'schools', coalesce((
            SELECT jsonb_agg(DISTINCT s) FROM (
                SELECT btrim(a.data ->> 'schoolId') AS s FROM a WHERE jsonb_typeof(a.data -> 'schoolId') = 'string'
                UNION ALL
                SELECT btrim(e) FROM a, jsonb_array_elements_text(
                    CASE WHEN jsonb_typeof(a.data -> 'schoolIds') = 'array' THEN a.data -> 'schoolIds' ELSE '[]' END) e
                UNION ALL
                SELECT btrim(x ->> 'schoolId') FROM a, jsonb_array_elements(
                    CASE WHEN jsonb_typeof(a.data -> 'assignments') = 'array' THEN a.data -> 'assignments' ELSE '[]' END) x
                WHERE jsonb_typeof(x) = 'object'
            ) ids WHERE s IS NOT NULL AND s <> ''), '[]'::jsonb))
        -- The accounts departments of the caller's schools (their investorId and parentInvestorId).
        || jsonb_build_object('investors', coalesce((
            SELECT jsonb_agg(DISTINCT btrim(sc.data ->> k)) FROM a
            CROSS JOIN LATERAL (
                SELECT btrim(a.data ->> 'schoolId') AS id WHERE jsonb_typeof(a.data -> 'schoolId') = 'string'
                UNION SELECT btrim(e) FROM jsonb_array_elements_text(
                    CASE WHEN jsonb_typeof(a.data -> 'schoolIds') = 'array' THEN a.data -> 'schoolIds' ELSE '[]' END) e
                UNION SELECT btrim(x ->> 'schoolId') FROM jsonb_array_elements(
                    CASE WHEN jsonb_typeof(a.data -> 'assignments') = 'array' THEN a.data -> 'assignments' ELSE '[]' END) x
                WHERE jsonb_typeof(x) = 'object') ids
            JOIN public.norvo_documents sc ON sc.path = 'schools/' || ids.id
            CROSS JOIN unnest(ARRAY['investorId', 'parentInvestorId']) k
            WHERE ids.id IS NOT NULL AND ids.id <> '' AND jsonb_typeof(sc.data -> k) = 'string'
              AND btrim(sc.data ->> k) <> ''), '[]'::jsonb))
    FROM c);
END
$$;

-- The caller of the statement in force; policies call it in a sub-select, so once per statement.
-- The database role the request took decides; statements of the server itself (test seeding,
-- the server's own reads) run under no API role and count as the service role.
-- Kept for the rest of the transaction under the claims it was made from: a request asks for it in
-- every policy and, on writes, in the guard of every row.
CREATE OR REPLACE FUNCTION norvo_access.caller() RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    -- The claims as set, with the role: the write guard asks for every row, so the key is the
    -- settings' text, and the claims are read only when it changes.
    key text := current_setting('role') || ' ' || coalesce(current_setting('request.jwt.claims', true), '');
    claims jsonb;
    found jsonb;
BEGIN
    IF current_setting('norvo_access.caller_key', true) = key THEN
        RETURN current_setting('norvo_access.caller_value')::jsonb;
    END IF;
    claims := CASE
        WHEN current_setting('role') IN ('anon', 'authenticated')
            THEN auth.jwt() || jsonb_build_object('role', current_setting('role'))
        ELSE '{"role": "service_role"}'::jsonb END;
    found := norvo_access.caller_of(claims);
    PERFORM set_config('norvo_access.caller_value', found::text, true);
    PERFORM set_config('norvo_access.caller_key', key, true);
    RETURN found;
END
$$;

-- Whether the student a record names (its studentId) rides with the driver of this sign-in account:
-- the student's transport link is on and names the account as its driver. A driver's push to its
-- students reads their accounts through it, and no other student's.
CREATE OR REPLACE FUNCTION norvo_access.rides_with_driver(p_data jsonb, p_uid text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT p_uid IS NOT NULL AND jsonb_typeof(p_data -> 'studentId') = 'string'
       AND btrim(p_data ->> 'studentId') <> '' AND EXISTS (
           SELECT 1 FROM public.norvo_documents a
           WHERE a.path = 'transport_assignments/' || btrim(p_data ->> 'studentId')
             AND a.data -> 'transportEnabled' = 'true'::jsonb
             AND a.data ->> 'driverUid' = p_uid
             AND coalesce(a.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb)
$$;
REVOKE ALL ON FUNCTION norvo_access.rides_with_driver(jsonb, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.rides_with_driver(jsonb, text) TO anon, authenticated, service_role;

-- The text as the client trims it (QString::trimmed: the Unicode separators and the controls
-- tab to carriage return and U+0085), so that the rules call blank what the client calls blank.
CREATE OR REPLACE FUNCTION norvo_access.client_trim(p_text text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE SET search_path = ''
AS $$
    SELECT btrim(p_text, E' \t\n\x0B\f\r\u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006'
                         || E'\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000')
$$;
GRANT EXECUTE ON FUNCTION norvo_access.client_trim(text) TO anon, authenticated, service_role;

-- Whether a record names no school the day books would count it for: schoolId and schoolName
-- missing, null or blank text, and accountantId (which they match against a school when schoolId
-- is blank) not the id of a school outside the caller's.
CREATE OR REPLACE FUNCTION norvo_access.names_no_school(p_data jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce(jsonb_typeof(p_data -> 'schoolId'), 'null') IN ('null', 'string')
       AND coalesce(jsonb_typeof(p_data -> 'schoolName'), 'null') IN ('null', 'string')
       AND norvo_access.client_trim(coalesce(p_data ->> 'schoolId', '')) = ''
       AND norvo_access.client_trim(coalesce(p_data ->> 'schoolName', '')) = ''
       AND NOT EXISTS (
           SELECT 1 FROM public.norvo_documents s
           WHERE s.path = 'schools/' || norvo_access.client_trim(p_data ->> 'accountantId')
             AND NOT coalesce(p_schools ? s.document_id, false))
$$;
REVOKE ALL ON FUNCTION norvo_access.names_no_school(jsonb, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.names_no_school(jsonb, jsonb) TO anon, authenticated, service_role;

-- Whether a school field names only schools of the list: missing, null or blank names none; a text
-- trimmed, and every non-blank element of a list, must be one of them; any other value is refused.
-- A list is looked into by a query apart: a text, the usual value, then costs no query at all.
CREATE OR REPLACE FUNCTION norvo_access.schools_named_in(p_value jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE plpgsql IMMUTABLE SET search_path = ''
AS $$
DECLARE
    kind text := coalesce(jsonb_typeof(p_value), 'null');
BEGIN
    IF kind = 'null' THEN
        RETURN true;
    ELSIF kind = 'string' THEN
        RETURN btrim(p_value #>> '{}') = '' OR coalesce(p_schools ? btrim(p_value #>> '{}'), false);
    ELSIF kind = 'array' THEN
        RETURN NOT EXISTS (
            SELECT 1 FROM jsonb_array_elements(p_value) e
            WHERE NOT (jsonb_typeof(e) = 'string'
                       AND (btrim(e #>> '{}') = '' OR coalesce(p_schools ? btrim(e #>> '{}'), false))));
    END IF;
    RETURN false;
END
$$;
GRANT EXECUTE ON FUNCTION norvo_access.schools_named_in(jsonb, jsonb) TO anon, authenticated, service_role;

-- Whether every student a record names is of the listed schools, as far as its student document or
-- account names a school: the student document its studentId names, and the student account its
-- userUid names (the student documents naming that account, its profile's school and the student
-- document the profile links). The student reads such a record as its own (its studentId, or its
-- account as the userUid), so one written into a school must not name another school's student. A
-- name that finds no student names none.
-- In plpgsql, whose plans the session keeps: the write checks call it once per rule and row. The
-- student document and the account are looked up apart, each in a query of its own: one query
-- over both, planned afresh for whichever is missing, cost more to plan than to run.
CREATE OR REPLACE FUNCTION norvo_access.students_named_in(p_data jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    student text := CASE WHEN jsonb_typeof(p_data -> 'studentId') = 'string' THEN btrim(p_data ->> 'studentId') END;
    account text := CASE WHEN jsonb_typeof(p_data -> 'userUid') = 'string' THEN nullif(btrim(p_data ->> 'userUid'), '') END;
BEGIN
    IF student IS NOT NULL AND EXISTS (
        SELECT 1 FROM public.norvo_documents st
        WHERE st.collection_path = 'students' AND st.document_id = student
          AND NOT norvo_access.schools_named_in(st.data -> 'schoolId', p_schools)) THEN
        RETURN false;
    END IF;
    IF account IS NULL THEN
        RETURN true;
    END IF;
    RETURN NOT EXISTS (
        WITH profiles AS (
            SELECT u.data FROM public.norvo_documents u
            WHERE u.collection_path = 'users'
              AND (u.document_id = account OR u.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', account))
              AND btrim(coalesce(u.data ->> 'role', '')) = 'student'
        ), schools(v) AS (
            SELECT st.data -> 'schoolId' FROM public.norvo_documents st
            WHERE st.collection_path = 'students'
              AND st.data OPERATOR(norvo_access.@>) jsonb_build_object('userUid', account)
            UNION ALL
            SELECT p.data -> 'schoolId' FROM profiles p
            UNION ALL
            SELECT st.data -> 'schoolId' FROM profiles p, public.norvo_documents st
            WHERE st.collection_path = 'students'
              AND st.document_id = btrim(coalesce(nullif(p.data ->> 'studentId', ''), p.data ->> 'linkedStudentId'))
        )
        SELECT 1 FROM schools WHERE NOT norvo_access.schools_named_in(v, p_schools));
END
$$;
REVOKE ALL ON FUNCTION norvo_access.students_named_in(jsonb, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.students_named_in(jsonb, jsonb) TO anon, authenticated, service_role;

-- Whether an account is a supervisor of one of these accounts departments (its monitorInvestorId,
-- else its parentInvestorId): a notice about a school reaches the supervisors of its department.
CREATE OR REPLACE FUNCTION norvo_access.follows_department(p_data jsonb, p_investors jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT EXISTS (SELECT 1 FROM unnest(ARRAY['monitorInvestorId', 'parentInvestorId']) k
                   WHERE jsonb_typeof(p_data -> k) = 'string' AND btrim(p_data ->> k) <> ''
                     AND coalesce(p_investors ? btrim(p_data ->> k), false))
$$;

-- Whether an account is a founder whose scope takes in one of these schools: its schoolIds when it
-- lists any, else its schoolId, a founder of no school being the whole group's.
CREATE OR REPLACE FUNCTION norvo_access.founder_covers(p_data jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT (btrim(coalesce(p_data ->> 'role', '')) = 'founder' OR p_data ->> 'appRole' = 'founder'
            OR p_data ->> 'accountType' = 'founder' OR p_data -> 'isFounder' = 'true'::jsonb)
       AND CASE WHEN jsonb_typeof(p_data -> 'schoolIds') = 'array' AND jsonb_array_length(p_data -> 'schoolIds') > 0
                THEN EXISTS (SELECT 1 FROM jsonb_array_elements_text(p_data -> 'schoolIds') e
                             WHERE coalesce(p_schools ? btrim(e), false))
                ELSE btrim(coalesce(p_data ->> 'schoolId', '')) = ''
                     OR coalesce(p_schools ? btrim(p_data ->> 'schoolId'), false) END
$$;
GRANT EXECUTE ON FUNCTION norvo_access.follows_department(jsonb, jsonb), norvo_access.founder_covers(jsonb, jsonb)
    TO anon, authenticated, service_role;

-- Whether one rule's scope takes in the document for the caller.
CREATE OR REPLACE FUNCTION norvo_access.in_scope(p_caller jsonb, p_scope text, p_fields text[],
                                                 p_document_id text, p_data jsonb) RETURNS boolean
    LANGUAGE sql STABLE SET search_path = ''
AS $$
    SELECT CASE
        WHEN p_scope = 'anyone' THEN true
        WHEN p_scope = 'signed_in' THEN p_caller ->> 'uid' IS NOT NULL
        WHEN p_scope = 'admin' THEN coalesce((p_caller ->> 'admin')::boolean, false)
        WHEN p_scope = 'document' THEN p_document_id = ANY (p_fields)
        WHEN p_scope = 'own' THEN p_caller ->> 'uid' IS NOT NULL AND EXISTS (
            SELECT 1 FROM unnest(p_fields) f
            WHERE (f = '_id' AND p_document_id = p_caller ->> 'uid')
               OR (f = '_studentId' AND p_caller ->> 'studentId' <> '' AND p_document_id = p_caller ->> 'studentId')
               OR (f = '_studentSchool' AND p_caller ->> 'studentSchool' <> '' AND p_document_id = p_caller ->> 'studentSchool')
               OR (f = '_followed' AND p_caller ->> 'follows' <> '' AND p_document_id = p_caller ->> 'follows')
               OR (f = '_ownStudent' AND p_caller ->> 'studentId' <> '' AND jsonb_typeof(p_data -> 'studentId') = 'string'
                   AND btrim(p_data ->> 'studentId') = p_caller ->> 'studentId')
               OR (f = '_record' AND norvo_access.record_of_email(p_data, p_caller ->> 'email'))
               OR (f = '_username' AND p_caller ->> 'username' <> ''
                   AND lower(btrim(p_data ->> 'username')) = p_caller ->> 'username')
               OR (f = '_managerEmail' AND p_caller ->> 'email' <> ''
                   AND lower(btrim(p_data ->> 'managerEmail', E' \t\r\n')) = p_caller ->> 'email')
               OR (f = '_driverStudent' AND norvo_access.rides_with_driver(p_data, p_caller ->> 'uid'))
               OR (f = '_ownKeyNoSchool' AND jsonb_typeof(p_data -> 'investorKey') = 'string'
                   AND p_data ->> 'investorKey' = p_caller ->> 'uid'
                   AND norvo_access.names_no_school(p_data, p_caller -> 'schools'))
               OR (f = '_ownKeyNoStudent' AND jsonb_typeof(p_data -> 'investorKey') = 'string'
                   AND p_data ->> 'investorKey' = p_caller ->> 'uid'
                   AND coalesce(btrim(p_data ->> 'studentId'), '') = ''
                   AND norvo_access.students_named_in(p_data, '[]'::jsonb))
               OR (f NOT LIKE '\_%' AND p_data ->> f = p_caller ->> 'uid'))
        WHEN p_scope = 'addressed' THEN p_caller ->> 'uid' IS NOT NULL AND EXISTS (
            SELECT 1 FROM unnest(p_fields) f
            WHERE p_data ->> f = p_caller ->> 'uid'
               OR (jsonb_typeof(p_data -> f) = 'array' AND p_data -> f ? (p_caller ->> 'uid')))
        WHEN p_scope IN ('school', 'school_student') THEN p_caller ->> 'uid' IS NOT NULL AND EXISTS (
            SELECT 1 FROM unnest(p_fields) f
            WHERE (f = '_id' AND p_caller -> 'schools' ? p_document_id)
               OR (f = '_student' AND jsonb_typeof(p_data -> 'studentId') = 'string' AND EXISTS (
                       SELECT 1 FROM public.norvo_documents st
                       WHERE st.collection_path = 'students' AND st.document_id = btrim(p_data ->> 'studentId')
                         AND jsonb_typeof(st.data -> 'schoolId') = 'string'
                         AND p_caller -> 'schools' ? btrim(st.data ->> 'schoolId')))
               OR (f = '_department' AND norvo_access.follows_department(p_data, p_caller -> 'investors'))
               OR (f = '_founder' AND norvo_access.founder_covers(p_data, p_caller -> 'schools'))
               OR (f = '_committee' AND p_data ->> 'role' = 'examCommittee')
               OR (f = '_decisionSettings' AND p_data ->> 'type' = 'examDecisionSettings'
                   AND jsonb_typeof(p_data -> 'schoolId') = 'string' AND btrim(p_data ->> 'schoolId') <> ''
                   AND p_caller -> 'schools' ? btrim(p_data ->> 'schoolId'))
               OR (f = '_contentRequest' AND p_data ->> 'type' = 'teacherSubmissionContentApprovalRequest'
                   AND jsonb_typeof(p_data -> 'schoolId') = 'string' AND btrim(p_data ->> 'schoolId') <> ''
                   AND p_caller -> 'schools' ? btrim(p_data ->> 'schoolId'))
               OR (f = '_assignments' AND EXISTS (
                       SELECT 1 FROM jsonb_array_elements(CASE WHEN jsonb_typeof(p_data -> 'assignments') = 'array'
                                                               THEN p_data -> 'assignments' ELSE '[]'::jsonb END) x
                       WHERE jsonb_typeof(x) = 'object' AND jsonb_typeof(x -> 'schoolId') = 'string'
                         AND btrim(x ->> 'schoolId') <> '' AND p_caller -> 'schools' ? btrim(x ->> 'schoolId')))
               OR (jsonb_typeof(p_data -> f) = 'string' AND btrim(p_data ->> f) <> ''
                   AND p_caller -> 'schools' ? btrim(p_data ->> f))
               OR (jsonb_typeof(p_data -> f) = 'array' AND EXISTS (
                       SELECT 1 FROM jsonb_array_elements_text(p_data -> f) e
                       WHERE btrim(e) <> '' AND p_caller -> 'schools' ? btrim(e))))
            AND (p_scope = 'school' OR (
                NOT EXISTS (SELECT 1 FROM unnest(p_fields) f
                            WHERE f NOT LIKE '\_%' AND NOT norvo_access.schools_named_in(p_data -> f, p_caller -> 'schools'))
                AND norvo_access.students_named_in(p_data, p_caller -> 'schools')))
        ELSE false
    END
$$;

-- A switched-off caller (caller_of) as the rules of any document but its own profile see it: the
-- public key, which reads what anyone reads.
CREATE OR REPLACE FUNCTION norvo_access.seen_as_caller(p_caller jsonb, p_collection text, p_document_id text,
                                                       p_data jsonb) RETURNS jsonb
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE
        WHEN NOT coalesce((p_caller ->> 'off')::boolean, false) THEN p_caller
        WHEN p_collection = 'users' AND (p_document_id = p_caller ->> 'uid'
                                         OR coalesce(p_data ->> 'uid' = p_caller ->> 'uid', false)) THEN p_caller
        ELSE p_caller - 'uid' - 'off' - 'email' - 'username'
    END
$$;
GRANT EXECUTE ON FUNCTION norvo_access.seen_as_caller(jsonb, text, text, jsonb) TO anon, authenticated, service_role;

-- Whether any rule lets the caller do the operation on the document.
CREATE OR REPLACE FUNCTION norvo_access.permits(p_caller jsonb, p_operation text, p_collection text,
                                                p_document_id text, p_data jsonb) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce((p_caller ->> 'service')::boolean, false) OR (
        -- A switched-off account writes nothing.
        (p_operation = 'read' OR NOT coalesce((p_caller ->> 'off')::boolean, false))
        AND EXISTS (
        SELECT 1 FROM norvo_access.rules r,
             LATERAL (SELECT norvo_access.seen_as_caller(p_caller, p_collection, p_document_id, p_data) AS c) k
        WHERE r.collection = p_collection AND r.operation = p_operation
          AND (cardinality(r.roles) = 0 OR (k.c ->> 'role') = ANY (r.roles))
          AND norvo_access.in_scope(k.c, r.scope, r.scope_fields, p_document_id, coalesce(p_data, '{}'::jsonb))))
$$;

-- Whether the caller may read a secret field of the document. Its own profile's are its own: the
-- account switcher saves the signed-in account with the password its record keeps.
CREATE OR REPLACE FUNCTION norvo_access.reads_secret(p_caller jsonb, p_collection text, p_field text,
                                                     p_document_id text, p_data jsonb) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce((p_caller ->> 'service')::boolean, false) OR coalesce((p_caller ->> 'admin')::boolean, false)
        OR (p_collection = 'users' AND norvo_access.in_scope(p_caller, 'own', '{_id,uid}', p_document_id, p_data))
        OR EXISTS (SELECT 1 FROM norvo_access.secret_fields s
                   WHERE s.collection = p_collection AND s.field = p_field
                     AND (p_caller ->> 'role') = ANY (s.reader_roles)
                     AND norvo_access.in_scope(p_caller, 'school', '{schoolId,schoolIds}', p_document_id, p_data))
$$;

-- The document's data as the caller may see it: the fields its read rules show, less the secrets
-- it may not read. NULL data stays NULL.
CREATE OR REPLACE FUNCTION norvo_access.readable_data(p_caller jsonb, p_collection text, p_document_id text,
                                                      p_data jsonb) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    shown jsonb := p_data;
    whole boolean;
    listed text[];
    secret text;
BEGIN
    IF p_data IS NULL OR jsonb_typeof(p_data) <> 'object' OR coalesce((p_caller ->> 'service')::boolean, false) THEN
        RETURN p_data;
    END IF;
    p_caller := norvo_access.seen_as_caller(p_caller, p_collection, p_document_id, p_data);
    SELECT bool_or(r.fields IS NULL), array_agg(DISTINCT f) FILTER (WHERE f IS NOT NULL)
    INTO whole, listed
    FROM norvo_access.rules r
    LEFT JOIN LATERAL unnest(r.fields) f ON true
    WHERE r.collection = p_collection AND r.operation = 'read'
      AND (cardinality(r.roles) = 0 OR (p_caller ->> 'role') = ANY (r.roles))
      AND norvo_access.in_scope(p_caller, r.scope, r.scope_fields, p_document_id, p_data);
    IF NOT coalesce(whole, false) THEN
        SELECT coalesce(jsonb_object_agg(e.key, e.value), '{}'::jsonb) INTO shown
        FROM jsonb_each(p_data) e WHERE e.key = ANY (coalesce(listed, '{}'));
    END IF;
    FOR secret IN SELECT s.field FROM norvo_access.secret_fields s WHERE s.collection = p_collection LOOP
        IF shown ? secret AND NOT norvo_access.reads_secret(p_caller, p_collection, secret, p_document_id, p_data) THEN
            shown := shown - secret;
        END IF;
    END LOOP;
    RETURN shown;
END
$$;


-- The value of a protected users field for comparison: defaults as the readers take them.
CREATE OR REPLACE FUNCTION norvo_access.profile_value(p_data jsonb, p_key text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE
        WHEN p_key = 'isActive' THEN
            CASE WHEN lower(coalesce(p_data ->> p_key, 'true')) = 'false' THEN 'false' ELSE 'true' END
        WHEN p_key IN ('mustChangePassword', 'readOnly', 'isFounder', 'dovraneUnifiedMonitor', '_deleted') THEN
            CASE WHEN lower(coalesce(p_data ->> p_key, 'false')) = 'true' THEN 'true' ELSE 'false' END
        WHEN jsonb_typeof(p_data -> p_key) = 'array' THEN
            CASE WHEN jsonb_array_length(p_data -> p_key) = 0 THEN '' ELSE (p_data -> p_key)::text END
        WHEN p_key IN ('email', 'username') THEN lower(btrim(coalesce(p_data ->> p_key, '')))
        ELSE btrim(coalesce(p_data ->> p_key, ''))
    END
$$;

-- The trimmed school ids of a profile's assignments.
CREATE OR REPLACE FUNCTION norvo_access.assignment_schools(p_data jsonb) RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce(array_agg(DISTINCT btrim(x ->> 'schoolId')) FILTER (WHERE btrim(coalesce(x ->> 'schoolId', '')) <> ''),
                    '{}')
    FROM jsonb_array_elements(CASE WHEN jsonb_typeof(p_data -> 'assignments') = 'array'
                                   THEN p_data -> 'assignments' ELSE '[]'::jsonb END) x
    WHERE jsonb_typeof(x) = 'object'
$$;

-- Guards every write of a signed-in or anonymous caller, before the row policies' checks:
--   * a document keeps its path, and the path joins its collection and id;
--   * secret fields the writer may not read keep their stored value when left out, and may not
--     be changed by it;
--   * an update within a rule that limits the fields it changes changes no other;
--   * users documents: only the administrator grants roles and scope; a manager makes teacher and
--     student accounts of its own schools, and new contractor accounts of them; a user's own sync
--     changes no protected field.
CREATE OR REPLACE FUNCTION norvo_access.guard_write() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    old_data jsonb;
    new_data jsonb;
    merged boolean := false;
    secret text;
    shown jsonb;
    changed text[];
    allowed text[];
    -- Every field the rules and procedures take the caller's identity from (caller_of, the
    -- transport procedures): only the administrator and an account's provisioner set them.
    protected_keys constant text[] := ARRAY['role', 'appRole', 'accountType', 'isActive', 'readOnly', 'isFounder',
        'schoolId', 'schoolIds', 'mustChangePassword', 'email', 'username', 'password', 'platformPassword', 'uid',
        'monitorScopeType', 'monitorInvestorId', 'parentInvestorId', 'dovraneUnifiedMonitor',
        'studentId', 'linkedStudentId', 'driverId', 'contractorId', '_deleted'];
    granted text[];
    field_name text;
    mine boolean;
    source jsonb;
BEGIN
    -- The server's own statements and the service role, as caller() counts them, before the
    -- caller's profile is looked up: bulk seeding writes thousands of rows.
    IF current_setting('role') NOT IN ('anon', 'authenticated') THEN
        RETURN NEW;
    END IF;
    -- A write of one of the server's own procedures, which check their caller themselves and mark
    -- their one write (set_config is not reachable from the API: it calls only public functions).
    IF current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    -- An upsert that meets a stored row goes on as an update, which is checked as one.
    IF TG_OP = 'INSERT' AND EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = NEW.path) THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF coalesce((who ->> 'service')::boolean, false) THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND (NEW.path IS DISTINCT FROM OLD.path OR NEW.collection_path IS DISTINCT FROM OLD.collection_path
                             OR NEW.document_id IS DISTINCT FROM OLD.document_id) THEN
        RAISE EXCEPTION 'لا يمكن نقل مستند إلى مسار آخر' USING ERRCODE = '42501';
    END IF;
    IF NEW.path IS NOT NULL AND NEW.path IS DISTINCT FROM NEW.collection_path || '/' || NEW.document_id THEN
        RAISE EXCEPTION 'مسار المستند لا يطابق مجموعته ومعرفه' USING ERRCODE = '42501';
    END IF;
    -- Nothing below applies to a new document of the administrator. Returning NEW untouched
    -- spares copying the row: a document may hold megabytes.
    IF TG_OP = 'INSERT' AND coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN NEW;
    END IF;

    -- The stored data comes out of its compressed storage once here (the path "$" hands back the
    -- whole value): every look at a value still stored would unpack all of it again.
    old_data := CASE WHEN TG_OP = 'UPDATE' THEN jsonb_path_query_first(coalesce(OLD.data, '{}'::jsonb), '$')
                     ELSE '{}'::jsonb END;
    new_data := coalesce(NEW.data, '{}'::jsonb);

    -- Fields the writer cannot read (secrets, fields its read rules do not show) keep their
    -- stored value when a merge leaves them out, and are not the writer's to change. The compiled
    -- view (032_read_plan.sql) shows what readable_data() shows, or NULL for the whole document,
    -- which leaves nothing to merge.
    IF TG_OP = 'UPDATE' THEN
        shown := norvo_access.write_view(who, OLD.collection_path, OLD.document_id, old_data);
    END IF;
    IF TG_OP = 'UPDATE' AND shown IS NOT NULL THEN
        FOR secret IN SELECT k FROM jsonb_object_keys(old_data) k WHERE NOT shown ? k LOOP
            IF NOT new_data ? secret THEN
                new_data := new_data || jsonb_build_object(secret, old_data -> secret);
                merged := true;
            ELSIF new_data -> secret IS DISTINCT FROM old_data -> secret THEN
                RAISE EXCEPTION 'لا تملك صلاحية تغيير هذا الحقل: %', secret USING ERRCODE = '42501';
            END IF;
        END LOOP;
    END IF;
    -- Only a changed row is written back: the executor copies a trigger's row whenever it changes.
    IF merged THEN
        NEW.data := new_data;
    END IF;

    IF NOT coalesce((who ->> 'admin')::boolean, false) THEN
        -- The fields the rules that take in the document let change (NULL: any), compiled per
        -- collection from the rules (032_read_plan.sql).
        allowed := norvo_access.write_changes(who, CASE TG_OP WHEN 'INSERT' THEN 'create' ELSE 'update' END,
                                              NEW.collection_path, NEW.document_id,
                                              CASE WHEN TG_OP = 'UPDATE' THEN old_data ELSE new_data END);
        -- Without a limit the changed names matter only to the key listing's own refusal of data
        -- that is no object.
        IF allowed IS NOT NULL OR jsonb_typeof(old_data) <> 'object' OR jsonb_typeof(new_data) <> 'object' THEN
            -- The top-level names of both sides; joining the documents would rebuild the whole of both.
            SELECT array_agg(k) INTO changed FROM (
                SELECT k FROM (SELECT jsonb_object_keys(old_data) UNION SELECT jsonb_object_keys(new_data)) n(k)
                WHERE (TG_OP = 'INSERT' OR old_data -> k IS DISTINCT FROM new_data -> k)
                  AND k NOT IN ('_createdAt', '_updatedAt', '_documentId', '_path')) c;
        END IF;
        IF changed IS NOT NULL AND allowed IS NOT NULL AND NOT changed <@ allowed THEN
            RAISE EXCEPTION 'لا تملك صلاحية تغيير هذه الحقول: %',
                array_to_string(ARRAY(SELECT unnest(changed) EXCEPT SELECT unnest(allowed)), '، ')
                USING ERRCODE = '42501';
        END IF;
    END IF;

    IF NEW.collection_path <> 'users' OR coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN NEW;
    END IF;

    mine := who ->> 'uid' IS NOT NULL AND NEW.document_id = who ->> 'uid';
    IF mine THEN
        -- Older data: a record of the same sign-in e-mail under another id is copied here at sign-in.
        -- Only a record made for this account: one naming its uid, or one whose kept password
        -- opens it, which only its provisioner knows. Anyone else who opened an account of the
        -- same address, before or after the record was made, cannot claim its role.
        SELECT d.data INTO source FROM public.norvo_documents d
        WHERE d.collection_path = 'users' AND d.document_id <> NEW.document_id
          AND norvo_access.record_of_email(d.data, who ->> 'email')
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
          AND (btrim(coalesce(d.data ->> 'uid', '')) = who ->> 'uid'
               OR (coalesce(d.data ->> 'password', '') <> '' AND EXISTS (
                       SELECT 1 FROM norvo_auth.users u
                       WHERE u.id::text = who ->> 'uid'
                         AND u.encrypted_password = extensions.crypt(d.data ->> 'password', u.encrypted_password))))
        ORDER BY (lower(btrim(d.data ->> 'email')) = who ->> 'email') DESC, d.created_at LIMIT 1;
        -- The client copies what it could read of that record; the rest comes from the record.
        IF TG_OP = 'INSERT' AND source IS NOT NULL THEN
            new_data := (source - '_docId') || new_data;
            NEW.data := new_data;
        END IF;
    END IF;

    -- The schools of a profile's assignments are part of its scope: a write adds none outside the
    -- writer's own schools (a manager linking a teacher, a teacher's own sync), except those of
    -- the record copied above.
    IF EXISTS (SELECT 1 FROM unnest(norvo_access.assignment_schools(new_data)) s
               WHERE NOT s = ANY (norvo_access.assignment_schools(old_data))
                 AND NOT (source IS NOT NULL AND s = ANY (norvo_access.assignment_schools(source)))
                 AND NOT who -> 'schools' ? s) THEN
        RAISE EXCEPTION 'لا تملك صلاحية ربط هذا الحساب بمدرسة أخرى' USING ERRCODE = '42501';
    END IF;

    SELECT array_agg(k) INTO granted FROM unnest(protected_keys) k
    WHERE norvo_access.profile_value(old_data, k) IS DISTINCT FROM norvo_access.profile_value(new_data, k);
    IF granted IS NULL THEN
        RETURN NEW;
    END IF;

    IF mine THEN
        FOREACH field_name IN ARRAY granted LOOP
            -- A removed profile stays removed whatever another record of the account says.
            CONTINUE WHEN source IS NOT NULL AND field_name <> '_deleted'
                AND norvo_access.profile_value(new_data, field_name) = norvo_access.profile_value(source, field_name);
            -- A supervisor's school list following its investor's (114_monitor_scope_access.sql).
            CONTINUE WHEN norvo_access.monitor_scope_write_allowed(who, old_data, new_data, field_name);
            CONTINUE WHEN field_name = 'uid' AND norvo_access.profile_value(new_data, field_name) = who ->> 'uid';
            CONTINUE WHEN field_name = 'email' AND norvo_access.profile_value(old_data, field_name) = ''
                AND norvo_access.profile_value(new_data, field_name) = who ->> 'email';
            CONTINUE WHEN field_name = 'username' AND norvo_access.profile_value(old_data, field_name) = ''
                AND norvo_access.profile_value(new_data, field_name) = split_part(who ->> 'email', '@', 1);
            -- The administrator's own account gets its role, user name and activity back.
            CONTINUE WHEN field_name IN ('role', 'username', 'isActive')
                AND EXISTS (SELECT 1 FROM norvo_access.administrator_emails a WHERE a.email = who ->> 'email')
                AND norvo_access.profile_value(new_data, field_name)
                    = CASE field_name WHEN 'role' THEN 'superAdmin' WHEN 'isActive' THEN 'true'
                                      ELSE split_part(who ->> 'email', '@', 1) END;
            RAISE EXCEPTION 'لا يمكنك تغيير هذا الحقل في حسابك: %', field_name USING ERRCODE = '42501';
        END LOOP;
        RETURN NEW;
    END IF;

    -- The accounts department closes and reopens the sign-in accounts of its schools' students
    -- with the students it removes or restores; a removal unlinks the account from the student.
    IF who ->> 'role' = 'investor' AND TG_OP = 'UPDATE'
       AND norvo_access.profile_value(old_data, 'role') = 'student'
       AND granted <@ ARRAY['isActive', 'studentId']
       AND (NOT 'studentId' = ANY (granted) OR norvo_access.profile_value(new_data, 'studentId') = '')
       AND norvo_access.in_scope(who, 'school', '{schoolId}', OLD.document_id, old_data) THEN
        RETURN NEW;
    END IF;

    IF who ->> 'role' = 'manager' THEN
        IF norvo_access.profile_value(new_data, 'role') IN ('teacher', 'student')
           AND norvo_access.profile_value(old_data, 'role') IN ('', 'teacher', 'student')
           AND NOT granted && ARRAY['appRole', 'accountType', 'readOnly', 'isFounder', 'monitorScopeType',
                                    'monitorInvestorId', 'parentInvestorId', 'dovraneUnifiedMonitor']
           AND (norvo_access.profile_value(new_data, 'schoolId') = ''
                OR who -> 'schools' ? norvo_access.profile_value(new_data, 'schoolId'))
           AND NOT EXISTS (SELECT 1 FROM jsonb_array_elements_text(
                   CASE WHEN jsonb_typeof(new_data -> 'schoolIds') = 'array' THEN new_data -> 'schoolIds' ELSE '[]' END) e
               WHERE NOT who -> 'schools' ? btrim(e))
           AND (TG_OP = 'INSERT' OR norvo_access.in_scope(who, 'school', '{schoolId,schoolIds}', OLD.document_id, old_data)) THEN
            RETURN NEW;
        END IF;
        -- A new transport contractor's profile, only where no profile was (an upsert meeting one
        -- was let through above as the update it becomes, and is checked there): every school it
        -- names is the manager's, and it belongs to a sign-in account of its own e-mail and user
        -- name that no other profile names.
        IF TG_OP = 'INSERT'
           AND norvo_access.profile_value(new_data, 'role') = 'contractor'
           AND NOT granted && ARRAY['appRole', 'accountType', 'readOnly', 'isFounder', 'monitorScopeType',
                                    'monitorInvestorId', 'parentInvestorId', 'dovraneUnifiedMonitor']
           AND jsonb_typeof(new_data -> 'schoolId') = 'string'
           AND who -> 'schools' ? norvo_access.profile_value(new_data, 'schoolId')
           AND (CASE WHEN jsonb_typeof(new_data -> 'schoolIds') = 'array'
                     THEN jsonb_array_length(new_data -> 'schoolIds') > 0 ELSE false END)
           AND NOT EXISTS (SELECT 1 FROM jsonb_array_elements(
                   CASE WHEN jsonb_typeof(new_data -> 'schoolIds') = 'array' THEN new_data -> 'schoolIds' ELSE '[]' END) e
               WHERE jsonb_typeof(e) <> 'string' OR NOT who -> 'schools' ? btrim(e #>> '{}'))
           AND norvo_access.profile_value(new_data, 'uid') = NEW.document_id
           AND EXISTS (SELECT 1 FROM norvo_auth.users u
                       WHERE u.id::text = NEW.document_id
                         AND u.email = norvo_access.profile_value(new_data, 'email')
                         AND split_part(u.email, '@', 1) = norvo_access.profile_value(new_data, 'username'))
           AND NOT EXISTS (SELECT 1 FROM public.norvo_documents d
                           WHERE d.collection_path = 'users'
                             AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', NEW.document_id)) THEN
            RETURN NEW;
        END IF;
    END IF;
    RAISE EXCEPTION 'لا تملك صلاحية منح هذا الدور أو النطاق: %', array_to_string(granted, '، ')
        USING ERRCODE = '42501';
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_write() FROM PUBLIC;

-- Stores the whole data of one document, created or replaced, for a server procedure that has
-- checked its caller itself: the write guard lets this one write through, the change feed and
-- every other trigger see it as any write. Not callable through the API.
CREATE OR REPLACE FUNCTION norvo_access.trusted_store(p_collection text, p_id text, p_data jsonb) RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    PERFORM set_config('norvo_access.trusted_write', 'on', true);
    INSERT INTO public.norvo_documents (path, collection_path, document_id, data, created_at, updated_at)
    VALUES (p_collection || '/' || p_id, p_collection, p_id, p_data, now(), now())
    ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, updated_at = EXCLUDED.updated_at;
    PERFORM set_config('norvo_access.trusted_write', 'off', true);
END
$$;
REVOKE ALL ON FUNCTION norvo_access.trusted_store(text, text, jsonb) FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_guard
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_write();

-- The row policies: each operation asks the rules, with the caller read once per statement.
GRANT USAGE ON SCHEMA norvo_access TO anon, authenticated, service_role;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_access FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.caller(), norvo_access.permits(jsonb, text, text, text, jsonb),
    norvo_access.readable_data(jsonb, text, text, jsonb) TO anon, authenticated, service_role;
-- The compiled read check of the users rows of the caller's e-mail calls it.
GRANT EXECUTE ON FUNCTION norvo_access.record_of_email(jsonb, text) TO anon, authenticated, service_role;

GRANT SELECT, INSERT, UPDATE, DELETE ON public.norvo_documents TO anon, authenticated;

DROP POLICY IF EXISTS norvo_documents_anon_read ON public.norvo_documents;
DROP POLICY IF EXISTS norvo_documents_user_all ON public.norvo_documents;

DROP POLICY IF EXISTS norvo_documents_read ON public.norvo_documents;
CREATE POLICY norvo_documents_read ON public.norvo_documents
    FOR SELECT TO anon, authenticated
    USING (norvo_access.permits((SELECT norvo_access.caller()), 'read', collection_path, document_id, data));

-- An upsert's proposed row meets the insert check even when it goes on as an update of a stored
-- row; a stored row the caller may update lets it through, and the update checks then apply.
CREATE OR REPLACE FUNCTION norvo_access.stored_updatable(p_caller jsonb, p_path text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT EXISTS (SELECT 1 FROM public.norvo_documents d
                   WHERE d.path = p_path
                     AND norvo_access.permits(p_caller, 'update', d.collection_path, d.document_id, d.data))
$$;
REVOKE ALL ON FUNCTION norvo_access.stored_updatable(jsonb, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.stored_updatable(jsonb, text) TO anon, authenticated, service_role;

DROP POLICY IF EXISTS norvo_documents_create ON public.norvo_documents;
CREATE POLICY norvo_documents_create ON public.norvo_documents
    FOR INSERT TO anon, authenticated
    WITH CHECK (norvo_access.permits((SELECT norvo_access.caller()), 'create', collection_path, document_id, data)
                OR norvo_access.stored_updatable((SELECT norvo_access.caller()), path));

DROP POLICY IF EXISTS norvo_documents_update ON public.norvo_documents;
CREATE POLICY norvo_documents_update ON public.norvo_documents
    FOR UPDATE TO anon, authenticated
    USING (norvo_access.permits((SELECT norvo_access.caller()), 'update', collection_path, document_id, data))
    WITH CHECK (norvo_access.permits((SELECT norvo_access.caller()), 'update', collection_path, document_id, data));

DROP POLICY IF EXISTS norvo_documents_delete ON public.norvo_documents;
CREATE POLICY norvo_documents_delete ON public.norvo_documents
    FOR DELETE TO anon, authenticated
    USING (norvo_access.permits((SELECT norvo_access.caller()), 'delete', collection_path, document_id, data));

-- The administrator check of the stand-in's own procedures follows the same caller.
CREATE OR REPLACE FUNCTION norvo_local.caller_is_super_admin() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce((c ->> 'service')::boolean, false) OR coalesce((c ->> 'admin')::boolean, false)
    FROM (SELECT norvo_access.caller() AS c) x
$$;
REVOKE ALL ON FUNCTION norvo_local.caller_is_super_admin() FROM PUBLIC;
