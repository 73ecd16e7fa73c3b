-- A recursive count without a stop
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)
SELECT s.StudentName FROM Student s JOIN n ON n.i = s.StudentId + 1000000000;
